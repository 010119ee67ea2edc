// The integer Vorbis decoder under the private names of the build's own copy (cmake/PrivateTremor.cmake):
// every function the engine calls is renamed before the library's header declares it.
#pragma once

#define ov_open_callbacks quill_tremor_ov_open_callbacks
#define ov_read quill_tremor_ov_read
#define ov_pcm_seek quill_tremor_ov_pcm_seek
#define ov_pcm_tell quill_tremor_ov_pcm_tell
#define ov_clear quill_tremor_ov_clear
#include <tremor/ivorbisfile.h>
