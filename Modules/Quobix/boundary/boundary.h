// SPDX-License-Identifier: LGPL-2.1-or-later
// Plug-in boundary and instance lifecycle: the operations the table points at that are not
// part of the pipeline.
#ifndef QUOBIX_BOUNDARY_H
#define QUOBIX_BOUNDARY_H

#include "record.h"
#include "stream_ids.h"

DemuxHandle demuxer_create_api(const wchar_t* path, const tag_DecoderParamSetting* param);
void demuxer_destroy_api(DemuxHandle h);
int32_t demuxer_start_api(DemuxHandle h);

// A stream change on a started instance: next (a stream of the open source, or a caption
// service of one of its video streams) replaces the selected one. A stream the open reader serves too goes on through it; any other
// gets its reader opened as start opens one. Either way nothing read for the stream before
// comes out, and the next detection delivers the new stream's first sample that shows at the
// current sample's start or later. False, with the selection as it was, when no reader serves
// the stream.
bool change_stream(demux_plugin_s* inst, StreamSelection next);

// Start's first step: a document we parse ourselves read into its cue list (format_ctx stays
// null), or the temporary UTF-8 copy of a text file made and the source opened with FFmpeg and
// its stream information read. False (logged) when it cannot be opened; what was
// acquired stays in the record for destroy.
bool open_source(demux_plugin_s* inst);

// Removes the temporary copy's directory entry, if there is one; FFmpeg keeps the file it
// opened.
void remove_temp_copy(const demux_plugin_s* inst);


#endif
