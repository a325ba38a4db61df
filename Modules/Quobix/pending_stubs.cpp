// Operations that later work fills in; until then they refuse.
#include "boundary.h"
#include "pipeline.h"

int32_t demuxer_detect_next_sample_api(DemuxHandle, uint32_t*, uint32_t*) { return -1; }
int32_t demuxer_get_sample_api(DemuxHandle, MEDIA_FRAME*, uint32_t) { return -1; }
int32_t demuxer_get_sample_api_for_mpdec(DemuxHandle, MEDIA_FRAME**, uint32_t) { return -1; }
int64_t demuxer_seek_api(DemuxHandle, int64_t, tag_ESourceSeekType, uint32_t) { return -1; }
int32_t demuxer_start_api(DemuxHandle) { return -1; }
