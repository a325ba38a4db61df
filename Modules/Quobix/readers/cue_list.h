// SPDX-License-Identifier: LGPL-2.1-or-later
// Cue lists: the source kind beside "a file FFmpeg opens", for stand-alone documents we parse
// ourselves (TTML and EBU-STL files). A document is known by its kind (charset.h's
// text_file_type) or by its first bytes, parsed once at start into a list of cues in time
// order, and served and seeked from that list; no FFmpeg context exists for it (the record's
// format_ctx stays null). A form of document is one row of kCueDocumentForms: what recognises
// it and the parser into the list.
#ifndef QUOBIX_CUE_LIST_H
#define QUOBIX_CUE_LIST_H

#include "charset.h"
#include "reader.h"
#include "timedtext.h"
#include "ttml_pictures.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What reads one form of document.
struct CueDocumentForm {
    // The text file kind it reads; None for a form known only by its first bytes.
    TextFileKind kind;
    const char* name; // what the stream is listed as ("ttml")
    // Whether the first size bytes of a file (all of them, when the file is shorter) start a
    // document of this form, whatever the file is called; null: known by kind alone.
    bool (*starts)(const uint8_t* head, size_t size);
    // The most bytes of a file read into memory: one past the largest document the parser
    // takes lets it tell a larger one.
    size_t read_limit;
    // The document names its own characters' set: no fallback set is detected for it.
    bool own_charset;
    // The four-character code its stream is announced with; null: SubRip's, as its cues are.
    const char* fourcc;
    // Parses the whole document (size bytes) into cues in time order that do not overlap, their
    // times in whole milliseconds, their text SubRip markup (timedtext.h); fallback_charset is
    // the set of a document that names none. A form that may show images gives a document's
    // display states and decoded images in pictures (the stream is then one of pictures); files
    // it names are read beside path. False, with a log line saying why, for a document that is
    // refused (also one that shows only images none of which can be read).
    bool (*parse)(const char* data, size_t size, const char* fallback_charset, const wchar_t* path,
                  std::vector<TimedCue>* cues, DecodedPictures* pictures);
};

// The form that reads documents of kind, or null: such a file is read through FFmpeg.
const CueDocumentForm* cue_document_form(TextFileKind kind);

// The form whose documents start as the file at path does (its first kCueHeadBytes), or null:
// the file goes on as its name and FFmpeg's probe say. path names a regular file or none.
const CueDocumentForm* cue_document_by_content(const wchar_t* path);
constexpr size_t kCueHeadBytes = 16;

// Reads inst->src_path as a document of form into the reader slot (kCueListReader): the whole
// file, its character set detected into inst->charenc when none was given, the cues parsed, the
// decoder for their texts opened; or, for a document of images, the images decoded. Opened, or Failed (logged; what was acquired stays in the
// record for destroy) for a document that cannot be read, is refused or holds no cue.
ReaderOpen open_cue_list(demux_plugin_s* inst, const CueDocumentForm* form);

// The form of the document the open cue list was read from; null when no cue list is open.
const CueDocumentForm* cue_list_form(const demux_plugin_s* inst);

// The reader of a cue list: serves its cues in order, and seeks by looking back for the cue
// still showing at the target.
extern const Reader kCueListReader;

#endif
