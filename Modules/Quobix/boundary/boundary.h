// SPDX-License-Identifier: LGPL-2.1-or-later
// Plug-in boundary and instance lifecycle: the operations the table points at that are not
// part of the pipeline.
#ifndef QUOBIX_BOUNDARY_H
#define QUOBIX_BOUNDARY_H

#include "record.h"

DemuxHandle demuxer_create_api(const wchar_t* path, const tag_DecoderParamSetting* param);
void demuxer_destroy_api(DemuxHandle h);
int32_t demuxer_start_api(DemuxHandle h);

#endif
