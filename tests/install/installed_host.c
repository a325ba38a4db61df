/* A host as small as one can be, built by scripts/check-install against an installed prefix
 * only: the headers come from `pkg-config --cflags quobix`, the plug-in from the folder that
 * `pkg-config --variable=pluginsdir quobix` names. It is C, because the host interface says it
 * is C-compatible.
 *
 *   installed_host PLUGINSDIR FILE STREAM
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
    if (argc != 4) return fail("usage: installed_host PLUGINSDIR FILE STREAM", NULL);
    setlocale(LC_CTYPE, "C.UTF-8");

    char plugin[4096];
    snprintf(plugin, sizeof plugin, "%s/libQuobix.so", argv[1]);
    void* lib = dlopen(plugin, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return fail("cannot load the plug-in", dlerror());
    ExportDemuxerAPIs_fn fill = (ExportDemuxerAPIs_fn)dlsym(lib, "ExportDemuxerAPIs");
    if (!fill) return fail("no ExportDemuxerAPIs in", plugin);
    DemuxerApiTable api;
    memset(&api, 0, sizeof api);
    if (fill(&api) != 1) return fail("ExportDemuxerAPIs failed", NULL);

    wchar_t path[1024];
    if (mbstowcs(path, argv[2], 1024) >= 1024) return fail("path not convertible", argv[2]);
    tag_DecoderParamSetting param;
    memset(&param, 0, sizeof param);
    DemuxHandle h = api.demuxer_create_api(path, &param);
    if (!h) return fail("create refused", argv[2]);

    const uint32_t stream_id = 0x8000u | (uint32_t)atoi(argv[3]);
    int status = 0;
    if (api.demuxer_add_select_stream_api(h, stream_id, 0) != 1 || api.demuxer_start_api(h) != 1) {
        status = fail("select or start refused", argv[2]);
    } else if (api.getstreaminfo_api(h, 0)->sample_kind != kSampleKindText) {
        status = fail("not a text stream", argv[3]);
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
            status = fail("a packet did not decode before the end of", argv[2]);
    }
    api.demuxer_destroy_api(h);
    return status;
}
