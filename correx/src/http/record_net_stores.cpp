// The server's use of the card's file stores: the file manager's folders,
// the file index where the card has one, and the thumbnail database.
#include <memory>

#include "filedb/thumb_db.h"
#include "filedb/vflist.h"
#include "record_net_internal.h"

namespace {

// A thumbnail's JPEG through the database's buffer rule: a small buffer
// first, a large one when it is too small.
bool Fetch(const char* folder, const char* name, int channel, std::string* jpeg) {
  for (size_t size : {size_t{64} << 10, size_t{1} << 20}) {
    std::unique_ptr<uint8_t[]> buf(new uint8_t[size]);
    int n = thumb_fetch_whatever(folder, name, channel, buf.get(), size);
    if (n > 0) {
      jpeg->assign(reinterpret_cast<const char*>(buf.get()), static_cast<size_t>(n));
      return true;
    }
    // -2 is the one result that moves on to the next size, from 64 KiB to 1 MiB; -2 from the large
    // buffer as well ends the loop in false.
    if (n != -2) return false;
  }
  return false;
}

// Takes three bytes as one 24-bit number and writes it as four 6-bit letters; a rest of one or two
// bytes is filled up with '='. "M" (0x4D) gives v = 0x4D0000, indexes 19 and 16, and so "TQ==";
// "Ma" gives "TWE=".
std::string Base64(const std::string& in) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    // Cast first, as a plain char from 0x80 up may be negative and would set high bits of v.
    uint32_t v = static_cast<uint8_t>(in[i]) << 16 | static_cast<uint8_t>(in[i + 1]) << 8 | static_cast<uint8_t>(in[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < in.size()) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<uint8_t>(in[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

void NetCloseThumbnails() { thumb_db_close_all(); }

void NetFileIndexPutAll() { vflist_put_all(); }

// folderPath is filled only with result 0; on 1 the caller sets it itself.
int NetFileIndexFolder(int kind, std::string* folderPath) {
  if (vflist_supported("/mnt/mmc") == 0) return 1;
  char buf[128];
  if (vflist_get_dir(kind, buf, sizeof buf) != 0) {
    NET_TRACE("getfilelist", "vflist_get_dir (%d) failed!\n", kind);
    return -1;
  }
  *folderPath = buf;
  return 0;
}

bool NetFileCursor::Next(std::string* name) {
  // The sources move cursor_ on themselves, and 0 stands for both a fresh cursor and the end.
  // started_ tells the two apart: the call that brings cursor_ back to 0 still gives its name, and
  // the next one returns false.
  if (started_ && cursor_ == 0) return false;  // the cursor came back to 0
  started_ = true;
  char buf[128];
  int more = folder_ != nullptr ? KSR_FileMan_GetRecFileNameAll(folder_, &cursor_, buf, sizeof buf)
                                : vflist_get_file_next(kind_, &cursor_, buf, sizeof buf);
  if (more != 1) return false;
  *name = buf;
  return true;
}

bool NetThumbnailBase64(const std::string& folderPath, const std::string& name, std::string* b64) {
  std::string jpeg;
  if (!Fetch(folderPath.c_str(), name.c_str(), 0, &jpeg)) return false;
  *b64 = Base64(jpeg);
  return true;
}

bool NetThumbnailJpeg(const std::string& name, int channel, std::string* jpeg) {
  return Fetch(nullptr, name.c_str(), channel, jpeg);
}
