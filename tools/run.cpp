// SPDX-License-Identifier: LGPL-2.1-or-later
#include "run.h"

#include "png_writer.h"
#include "progress.h"
#include "sample.h"

#include <cstdio>

namespace dump {

// Reads one stream in a single loop. The plug-in instance is opened, optionally moved to a seek
// target, then stepped until it ends or the requested count is reached. Each delivered frame
// becomes a numbered sample that goes to the writer, with its picture saved first if a folder was
// given. File names pad the number to four digits: stream 2, sample 7 gives stream2-0007.png.
std::string png_path(const std::string& dir, int stream, int number) {
    char name[64];
    std::snprintf(name, sizeof name, "stream%d-%04d.png", stream, number);
    return dir + "/" + name;
}

bool run_stream(const Plugin& plugin, const RunRequest& request, SampleWriter* writer,
                RunResult* result, std::string* error) {
    *result = RunResult{};
    Instance instance(plugin);
    if (!instance.open(request.file, request.charset, request.stream, error)) {
        result->refused = true;
        return false;
    }

    // Start primed the first sample; a seek replaces it with the first one from the target.
    Next state = Next::Sample;
    if (request.seek) {
        state = instance.seek(request.seek_ticks);
        result->nothing_after_seek = state == Next::End;
    }
    PngWriter png;
    Progress progress(request.source_ticks);
    // A negative count means no limit, and 0 reads nothing. Undecodable packets don't use up the
    // count.
    while (state != Next::End && (request.count < 0 || result->samples < request.count)) {
        if (state == Next::Sample) {
            const MEDIA_FRAME* frame = instance.current();
            if (!frame) break;  // delivery refuses only at the end
            Sample sample = sample_from_frame(*frame, static_cast<int>(result->samples + 1));
            // The picture is stored before the writer runs, so the sample already carries its
            // path. If storing fails, this sample is neither counted nor written.
            if (sample.picture && !request.png_dir.empty() && sample.width > 0 && sample.height > 0) {
                const std::string path = png_path(request.png_dir, request.stream, sample.number);
                if (!png.write(*frame, path, error)) return false;
                sample.png_path = path;
                ++result->pictures_written;
            }
            ++result->samples;
            // Clearing first keeps the sample's output off the progress line; the update
            // afterwards redraws it.
            if (progress.shares_terminal()) progress.clear();
            writer->write(sample);
            progress.update(sample.start_ticks);
        } else if (state == Next::Undecodable) {
            ++result->undecodable;
        }
        state = instance.next();
    }
    progress.clear();
    return true;
}

}  // namespace dump
