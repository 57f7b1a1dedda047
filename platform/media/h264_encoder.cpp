/*
 * Wraps one libx264 encoder so that an NV21 picture goes in and its Annex B access unit comes out.
 * Open turns the configuration into encoder parameters and keeps a copy, which Encode uses to
 * refuse pictures of another size. SetBitrate changes the rate of the running encoder through the
 * same rate rules as Open. Encode and SetBitrate return false while no encoder is open.
 */
#include "media/h264_encoder.h"

#include <cstring>

extern "C" {
#include <x264.h>
}

#include <algorithm>

namespace bb::media {

H264Encoder::~H264Encoder() { Close(); }

void H264Encoder::Close() {
  if (enc_ != nullptr) x264_encoder_close(enc_);
  enc_ = nullptr;
  pts_ = 0;
}

namespace {

void RateControl(x264_param_t* p, int bitrate) {
  // The floor keeps small rates from dividing down to zero: 4000000 gives 4000 kbit/s, while 900
  // would give 0 and becomes 16.
  int kbps = std::max(16, bitrate / 1000);
  p->rc.i_rc_method = X264_RC_ABR;
  p->rc.i_bitrate = kbps;
  p->rc.i_vbv_max_bitrate = kbps;
  p->rc.i_vbv_buffer_size = kbps;  // one second
}

}  // namespace

bool H264Encoder::Open(const H264Config& c) {
  // Opening again replaces the former encoder, and the picture count starts again from 0.
  Close();
  if (c.width < 16 || c.height < 16 || (c.width & 1) || (c.height & 1) || c.fps < 1 || c.fps > 240) return false;
  x264_param_t p;
  if (x264_param_default_preset(&p, "ultrafast", "zerolatency") != 0) return false;
  p.i_csp = X264_CSP_NV21;
  p.i_width = c.width;
  p.i_height = c.height;
  p.i_fps_num = static_cast<uint32_t>(c.fps);
  p.i_fps_den = 1;
  // One tick lasts one picture, so pts_ can simply count pictures: at 25 fps, picture 50 lies at 2
  // s.
  p.i_timebase_num = 1;
  p.i_timebase_den = static_cast<uint32_t>(c.fps);
  p.b_vfr_input = 0;
  p.i_keyint_max = std::max(1, c.gop);
  p.i_keyint_min = 1;
  p.b_intra_refresh = 0;
  p.i_bframe = 0;
  p.b_repeat_headers = 1;
  p.b_annexb = 1;
  p.b_aud = 0;
  p.i_log_level = X264_LOG_NONE;
  // Slices in parallel for large pictures; small ones encode fastest alone.
  p.i_threads = static_cast<int64_t>(c.width) * c.height >= 1280 * 720 ? 4 : 1;
  p.b_sliced_threads = 1;
  RateControl(&p, c.bitrate);
  if (x264_param_apply_profile(&p, "high") != 0) return false;
  enc_ = x264_encoder_open(&p);
  if (enc_ == nullptr) return false;
  config_ = c;
  return true;
}

bool H264Encoder::SetBitrate(int bitsPerSecond) {
  if (enc_ == nullptr || bitsPerSecond <= 0) return false;
  x264_param_t p;
  // Starting from the parameters in use leaves all but the rate fields as they are.
  x264_encoder_parameters(enc_, &p);
  RateControl(&p, bitsPerSecond);
  if (x264_encoder_reconfig(enc_, &p) != 0) return false;
  config_.bitrate = bitsPerSecond;
  return true;
}

bool H264Encoder::Encode(const YUV_FRAME& f, bool forceKey, std::vector<uint8_t>* out, bool* key) {
  out->clear();
  *key = false;
  if (enc_ == nullptr || f.width != config_.width || f.height != config_.height) return false;
  x264_picture_t in;
  x264_picture_init(&in);
  in.img.i_csp = X264_CSP_NV21;
  in.img.i_plane = 2;
  in.img.plane[0] = f.y;
  in.img.i_stride[0] = f.yStride;
  in.img.plane[1] = f.vu;
  in.img.i_stride[1] = f.vuStride;
  in.i_pts = pts_++;
  in.i_type = forceKey ? X264_TYPE_IDR : X264_TYPE_AUTO;
  x264_picture_t pic;
  x264_nal_t* nals = nullptr;
  int count = 0;
  int size = x264_encoder_encode(enc_, &nals, &count, &in, &pic);
  if (size < 0) return false;
  // Rewrite each unit with a four-byte start code and leave out the
  // encoder's SEI, so that an IDR picture begins with its SPS.
  for (int i = 0; i < count; i++) {
    const x264_nal_t& n = nals[i];
    if (n.i_type == NAL_SEI) continue;
    const uint8_t* d = n.p_payload;
    int len = n.i_payload;
    // Length of the start code to replace: 00 00 01 65 gives 3 and is written as 00 00 00 01 65.
    int skip = (len >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1) ? 4
               : (len >= 3 && d[0] == 0 && d[1] == 0 && d[2] == 1) ? 3
                                                                   : 0;
    static const uint8_t kStart[4] = {0, 0, 0, 1};
    out->insert(out->end(), kStart, kStart + 4);
    out->insert(out->end(), d + skip, d + len);
  }
  *key = pic.b_keyframe != 0;
  // No bytes counts as failure, even when x264 reported no error.
  return !out->empty();
}

}  // namespace bb::media
