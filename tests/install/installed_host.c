// SPDX-License-Identifier: LGPL-2.1-or-later
/* A host as small as one can be, built by scripts/check-install against an installed prefix
 * only: the headers come from `pkg-config --cflags quobix`, the plug-in from the folder that
 * `pkg-config --variable=pluginsdir quobix` names. It is C, because the host interface says it
 * is C-compatible.
 *
 *   installed_host PLUGINSDIR FILE STREAM
 *
 * Built by the CMake project in cmake_host/, the plug-in folder is Quobix_PLUGIN_DIR, fixed
 * at build time as QUOBIX_PLUGIN_DIR, and the arguments are FILE STREAM.
 *
 * Reads text stream STREAM of FILE and prints one line per sample: start and duration in
 * 100-ns ticks, then the text as delivered. Exit status 0 when the stream was read to its end.
 */
#include "HostApi/DemuxerApi.h"

#include <dlfcn.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int fail(const char* what, const char* detail) {
    fprintf(stderr, "installed_host: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    return 1;
}

int main(int argc, char** argv) {
#ifdef QUOBIX_PLUGIN_DIR
    if (argc != 3) return fail("usage: cmake_host FILE STREAM", NULL);
    const char* plugins_dir = QUOBIX_PLUGIN_DIR;
    const char* file = argv[1];
    const char* stream = argv[2];
#else
    if (argc != 4) return fail("usage: installed_host PLUGINSDIR FILE STREAM", NULL);
    const char* plugins_dir = argv[1];
    const char* file = argv[2];
    const char* stream = argv[3];
#endif
    setlocale(LC_CTYPE, "C.UTF-8");

    char plugin[4096];
    snprintf(plugin, sizeof plugin, "%s/libQuobix.so", plugins_dir);
    void* lib = dlopen(plugin, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return fail("cannot load the plug-in", dlerror());
    ExportDemuxerAPIs_fn fill = (ExportDemuxerAPIs_fn)dlsym(lib, "ExportDemuxerAPIs");
    if (!fill) return fail("no ExportDemuxerAPIs in", plugin);
    DemuxerApiTable api;
    memset(&api, 0, sizeof api);
    if (fill(&api) != 1) return fail("ExportDemuxerAPIs failed", NULL);

    wchar_t path[1024];
    if (mbstowcs(path, file, 1024) >= 1024) return fail("path not convertible", file);
    tag_DecoderParamSetting param;
    memset(&param, 0, sizeof param);
    DemuxHandle h = api.demuxer_create_api(path, &param);
    if (!h) return fail("create refused", file);

    const uint32_t stream_id = DEMUXER_STREAM_ID_MARK | (uint32_t)atoi(stream);
    int status = 0;
    if (api.demuxer_add_select_stream_api(h, stream_id, 0) != 1 || api.demuxer_start_api(h) != 1) {
        status = fail("select or start refused", file);
    } else if (api.getstreaminfo_api(h, 0)->sample_kind != kSampleKindText) {
        status = fail("not a text stream", stream);
    } else {
        /* The primed sample first, then one detection per sample. The detection answers -1 at
         * the end and for a packet that does not decode; only at the end does delivery refuse. */
        MEDIA_FRAME* frame = NULL;
        uint32_t size = 0;
        do {
            if (api.demuxer_get_sample_api_for_mpdec(h, &frame, stream_id) != 1) {
                status = fail("delivery refused a detected sample", NULL);
                break;
            }
            printf("%lld %d %.*s\n", (long long)frame->timestamp, frame->duration, (int)frame->text_size,
                   (const char*)frame->text);
        } while (api.demuxer_detect_next_sample_api(h, NULL, &size) == 1);
        if (status == 0 && api.demuxer_get_sample_api_for_mpdec(h, &frame, stream_id) == 1)
            status = fail("a packet did not decode before the end of", file);
    }
    api.demuxer_destroy_api(h);
    return status;
}
