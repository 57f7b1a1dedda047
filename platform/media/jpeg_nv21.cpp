/*
 * Scales NV21 pictures and compresses them to JPEG in memory. The public functions check the
 * sizes, let ScaleNv21 fill a temporary Nv21Image when the output size differs, and pass the
 * result to Encode, which splits the planes and feeds libjpeg raw samples. EncodeJpegWithin scales
 * once and repeats only the compression at falling quality. Errors inside libjpeg come back to
 * Encode by longjmp and end as a false result.
 */
#include "media/jpeg_nv21.h"

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bb::media {

// The frame is a view into data and owns nothing: it holds until the next Resize or Assign, or the
// end of the image. At 640x480 the VU plane starts at byte 307200.
YUV_FRAME Nv21Image::Frame() {
  YUV_FRAME f;
  f.y = data.data();
  f.vu = data.data() + static_cast<size_t>(width) * height;
  f.width = width;
  f.height = height;
  f.yStride = width;
  f.vuStride = width;
  return f;
}

void Nv21Image::Resize(int w, int h) {
  width = w;
  height = h;
  // Half as many VU bytes as luma bytes: 640x480 takes 307200 + 153600 = 460800.
  data.assign(static_cast<size_t>(w) * h * 3 / 2, 0);
}

// Copies row by row because the source may have padded strides, while this image has none. f must
// not be a view of this same image, since Resize overwrites the data first.
void Nv21Image::Assign(const YUV_FRAME& f) {
  Resize(f.width, f.height);
  YUV_FRAME d = Frame();
  for (int r = 0; r < f.height; r++)
    std::memcpy(d.y + static_cast<ptrdiff_t>(r) * d.yStride, f.y + static_cast<ptrdiff_t>(r) * f.yStride, f.width);
  // A VU row has width / 2 pairs, so it is as many bytes wide as a luma row, with half the rows.
  for (int r = 0; r < f.height / 2; r++)
    std::memcpy(d.vu + static_cast<ptrdiff_t>(r) * d.vuStride, f.vu + static_cast<ptrdiff_t>(r) * f.vuStride,
                f.width);
}

namespace {

// Averages the source area that maps onto each destination sample of one
// plane. pairs: 2 for the interleaved VU plane (each half averaged alone).
void ScalePlane(const uint8_t* src, int sw, int sh, int sstride, uint8_t* dst, int dw, int dh, int dstride,
                int pairs) {
  for (int y = 0; y < dh; y++) {
    // Rows y0 up to but not including y1 feed this output row: from 4 rows to 2, output row 1
    // averages rows 2 and 3. The 64-bit product cannot overflow.
    int y0 = static_cast<int>(static_cast<int64_t>(y) * sh / dh);
    // When enlarging, both bounds can fall on the same row: from 2 rows to 4, row 0 gives 0 and 0.
    // Taking at least one row keeps n above zero in the division below.
    int y1 = std::max(y0 + 1, static_cast<int>(static_cast<int64_t>(y + 1) * sh / dh));
    for (int x = 0; x < dw; x++) {
      int x0 = static_cast<int>(static_cast<int64_t>(x) * sw / dw);
      int x1 = std::max(x0 + 1, static_cast<int>(static_cast<int64_t>(x + 1) * sw / dw));
      for (int k = 0; k < pairs; k++) {
        unsigned sum = 0;
        for (int yy = y0; yy < y1; yy++) {
          const uint8_t* row = src + static_cast<ptrdiff_t>(yy) * sstride;
          for (int xx = x0; xx < x1; xx++) sum += row[xx * pairs + k];
        }
        unsigned n = static_cast<unsigned>((y1 - y0) * (x1 - x0));
        // Adding n / 2 rounds to nearest: a sum of 10 over 4 samples gives 3, not 2.
        dst[static_cast<ptrdiff_t>(y) * dstride + x * pairs + k] = static_cast<uint8_t>((sum + n / 2) / n);
      }
    }
  }
}

// base has to stay the first member, because OnError casts the jpeg_error_mgr pointer back to
// ErrorMgr.
struct ErrorMgr {
  jpeg_error_mgr base;
  jmp_buf jump;
};

// libjpeg expects error_exit not to return, and its default handler ends the process. This one
// jumps back to the setjmp in Encode.
void OnError(j_common_ptr cinfo) {
  ErrorMgr* e = reinterpret_cast<ErrorMgr*>(cinfo->err);
  longjmp(e->jump, 1);
}

bool Encode(const YUV_FRAME& f, int quality, std::vector<uint8_t>* out) {
  // Planar copies padded to whole 16-line groups, as raw-data input wants.
  const int w = f.width, h = f.height;
  const int cw = w / 2;
  // Rounds up to a multiple of 16: 1080 lines become 1088, and 720 stay 720.
  const int ph = (h + 15) & ~15;
  // The vectors are built before setjmp, so a jump back skips neither their construction nor their
  // destruction.
  std::vector<uint8_t> Y(static_cast<size_t>(w) * ph), U(static_cast<size_t>(cw) * (ph / 2)),
      V(static_cast<size_t>(cw) * (ph / 2));
  // Lines past the picture repeat its last line, so the padding adds no hard edge to the bottom
  // blocks.
  for (int r = 0; r < ph; r++)
    std::memcpy(&Y[static_cast<size_t>(r) * w], f.y + static_cast<ptrdiff_t>(std::min(r, h - 1)) * f.yStride, w);
  for (int r = 0; r < ph / 2; r++) {
    const uint8_t* vu = f.vu + static_cast<ptrdiff_t>(std::min(r, h / 2 - 1)) * f.vuStride;
    for (int c = 0; c < cw; c++) {
      // NV21 stores V before U in each pair.
      V[static_cast<size_t>(r) * cw + c] = vu[2 * c];
      U[static_cast<size_t>(r) * cw + c] = vu[2 * c + 1];
    }
  }

  jpeg_compress_struct cinfo;
  ErrorMgr err;
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  cinfo.err = jpeg_std_error(&err.base);
  // Has to follow jpeg_std_error, which fills in the default handler.
  err.base.error_exit = OnError;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &mem, &memSize);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_YCbCr;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, JCS_YCbCr);
  jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
  // Raw input bypasses libjpeg's colour conversion and downsampling, so the sampling factors below
  // must describe the planes as they are: full-size Y, U and V halved both ways.
  cinfo.raw_data_in = TRUE;
  cinfo.comp_info[0].h_samp_factor = 2;
  cinfo.comp_info[0].v_samp_factor = 2;
  cinfo.comp_info[1].h_samp_factor = 1;
  cinfo.comp_info[1].v_samp_factor = 1;
  cinfo.comp_info[2].h_samp_factor = 1;
  cinfo.comp_info[2].v_samp_factor = 1;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&cinfo, TRUE);
  JSAMPROW yrows[16], urows[8], vrows[8];
  JSAMPARRAY planes[3] = {yrows, urows, vrows};
  for (int r = 0; r < ph; r += 16) {
    for (int i = 0; i < 16; i++) yrows[i] = &Y[static_cast<size_t>(r + i) * w];
    for (int i = 0; i < 8; i++) {
      urows[i] = &U[static_cast<size_t>(r / 2 + i) * cw];
      vrows[i] = &V[static_cast<size_t>(r / 2 + i) * cw];
    }
    // Each call takes one row of 16x16 units: 16 Y lines with 8 lines each of U and V. A height of
    // 1080 needs 68 calls.
    jpeg_write_raw_data(&cinfo, planes, 16);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The buffer and its size are final only after jpeg_finish_compress. libjpeg leaves the buffer
  // to the caller, hence the free.
  out->assign(mem, mem + memSize);
  std::free(mem);
  return true;
}

}  // namespace

void ScaleNv21(const YUV_FRAME& src, YUV_FRAME* dst) {
  ScalePlane(src.y, src.width, src.height, src.yStride, dst->y, dst->width, dst->height, dst->yStride, 1);
  ScalePlane(src.vu, src.width / 2, src.height / 2, src.vuStride, dst->vu, dst->width / 2, dst->height / 2,
             dst->vuStride, 2);
}

bool EncodeJpeg(const YUV_FRAME& src, int outWidth, int outHeight, int quality, std::vector<uint8_t>* out) {
  if (out == nullptr || src.y == nullptr || src.vu == nullptr || src.width < 2 || src.height < 2 ||
      outWidth < 2 || outHeight < 2 || (outWidth & 1) || (outHeight & 1) || outWidth > 8192 || outHeight > 8192)
    return false;
  if (outWidth == src.width && outHeight == src.height) return Encode(src, quality, out);
  Nv21Image scaled;
  scaled.Resize(outWidth, outHeight);
  YUV_FRAME d = scaled.Frame();
  ScaleNv21(src, &d);
  return Encode(d, quality, out);
}

bool EncodeJpegWithin(const YUV_FRAME& src, int outWidth, int outHeight, int quality, size_t maxBytes,
                      std::vector<uint8_t>* out) {
  if (out == nullptr || src.y == nullptr || src.vu == nullptr || outWidth < 2 || outHeight < 2 ||
      (outWidth & 1) || (outHeight & 1))
    return false;
  Nv21Image scaled;
  // At equal sizes d stays a view of the source, and nothing is copied before encoding.
  YUV_FRAME d = src;
  if (outWidth != src.width || outHeight != src.height) {
    scaled.Resize(outWidth, outHeight);
    d = scaled.Frame();
    ScaleNv21(src, &d);
  }
  // Steps of 10 become steps of 4 from 15 down, and the last try is 5: from 80 the qualities are
  // 80, 70 and so on to 20, 10, 6, 5.
  for (int q = std::clamp(quality, 1, 100);; q = q > 15 ? q - 10 : q - 4) {
    if (q < 5) q = 5;
    if (!Encode(d, q, out)) return false;
    if (out->size() <= maxBytes) return true;
    if (q == 5) break;
  }
  // out still holds the last JPEG, which was too large.
  out->clear();
  return false;
}

}  // namespace bb::media
