// SPDX-License-Identifier: LGPL-2.1-or-later
// TTML image subtitles (IMSC's image profile) made picture events: each PNG decoded once by
// FFmpeg's PNG decoder into RGBA, and every display state composed into one RGBA picture over
// the bounding box of the images showing, in the root container's pixels. The pipeline
// converts it to YUVA 4:2:0 as every picture.
#ifndef QUOBIX_TTML_PICTURES_H
#define QUOBIX_TTML_PICTURES_H

#include "event.h"
#include "timedtext.h"

#include <cstdint>
#include <string>
#include <vector>

// One decoded image: width x height pixels, four bytes each (R, G, B, A), line after line.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Decodes a PNG into RGBA. False with reason (for the log line) for bytes that are no PNG, a
// PNG larger than kMaxPicturePixels (refused from its header, before any decoding) or one the
// decoder refuses.
bool decode_png_rgba(const std::string& png, RgbaImage* image, std::string* reason);

// Reads the image file a document names, from the document's own folder only: a name that is
// a URL, an absolute path, holds a ".." or "." part, or leads (through a link) out of the
// folder is refused, and so is anything but a regular file. False with reason.
bool read_image_beside(const wchar_t* document_path, const std::string& name, std::string* png, std::string* reason);

// Decodes every image of pictures (reading the files it names beside document_path, when
// given). An image that cannot be read is logged and left empty: it shows nothing.
std::vector<RgbaImage> decode_timed_images(const TimedPictures& pictures, const wchar_t* document_path);

// What a document of images is served from: its display states and its images, decoded.
struct DecodedPictures {
    TimedPictures timed;
    std::vector<RgbaImage> images;
};

// The picture event of one state, shown from start_ticks for duration_ticks: every image
// showing drawn at its place, a later one over an earlier. False when memory ran out or the
// box passes the picture limit; an empty state (nothing decoded) gives an empty picture.
bool picture_event_of(const TimedPictureState& state, const std::vector<RgbaImage>& images, int64_t start_ticks,
                      int64_t duration_ticks, TimedEvent* out);

#endif
