// JPEGs: the named snapshots, written whole under their name on the worker,
// and the thumbnails handed to their callback, both from the next picture
// of their channel.
#include "media/pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "board/board.h"

namespace bb::media {

namespace {

// Writes a whole file so that a cut leaves either the old file or the new
// one under the name: the data goes to a hidden name in the same folder,
// is synced, replaces the name, and the folder is synced.
bool WriteFileAll(const std::string& hostPath, const std::vector<uint8_t>& data) {
  const size_t slash = hostPath.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
  const std::string tmp = (slash == std::string::npos ? std::string() : hostPath.substr(0, slash + 1)) + "." +
                          hostPath.substr(slash == std::string::npos ? 0 : slash + 1) + ".part";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t off = 0;
  bool ok = true;
  while (off < data.size()) {
    ssize_t w = ::write(fd, data.data() + off, data.size() - off);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    off += static_cast<size_t>(w);
  }
  ok = ok && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (!ok || ::rename(tmp.c_str(), hostPath.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

// A copy of a picture that outlives the camera buffer.
std::shared_ptr<Nv21Image> CopyPicture(const YUV_FRAME& f) {
  auto img = std::make_shared<Nv21Image>();
  img->Assign(f);
  return img;
}

}  // namespace

void Pipeline::RunJpegs(Channel& ch, const YUV_FRAME& pic) {
  const int c = ch.cfg.channel;
  for (const PendingJpeg& j : TakeChannel(run_.jpegs, c)) {
    std::shared_ptr<Nv21Image> img;
    if (!ch.cfg.jpegText && ch.plain.width == pic.width && ch.plain.height == pic.height) {
      img = std::make_shared<Nv21Image>(ch.plain);
    } else {
      img = CopyPicture(pic);
    }
    const VRKBB_CARD_PARAM* cd = JpegCard();
    VRKBB_JPEG_DONE_CB done = cd ? cd->jpegDone_cb : nullptr;
    void* manager = cd ? cd->manager : nullptr;
    VRKBB_STOP_CB stop = cd ? cd->stop_cb : nullptr;
    worker_->Post(
        [img, j, done, manager, stop] {
          std::vector<uint8_t> jpeg;
          YUV_FRAME f = img->Frame();
          if (!EncodeJpeg(f, f.width, f.height, 85, &jpeg) || !WriteFileAll(bb::board::Path(j.path), jpeg)) {
            BB_LOG(PipelineLog(), -1, "JPEG %s could not be written\n", j.path.c_str());
            if (stop) stop(VRKBB_STOP_WRITE, "JPEG-WRITE");
            return;
          }
          if (done) done(manager, j.kind, j.path.c_str(), j.channel + 1);
        },
        false);
  }
  for (const PendingCustom& p : TakeChannel(run_.customs, c)) {
    auto img = CopyPicture(pic);
    std::atomic<bool>* fast = &fastStop_;
    // A thumbnail may wait for the worker; while too many do, it is not made.
    const bool queued = worker_->Post(
        [img, p, fast] {
          std::vector<uint8_t> jpeg;
          YUV_FRAME f = img->Frame();
          if (!fast->load() && EncodeJpegWithin(f, p.w, p.h, p.quality, p.maxBytes, &jpeg)) {
            p.cb(p.tag.c_str(), jpeg.data(), jpeg.size());
          } else {
            p.cb(p.tag.c_str(), nullptr, 0);
          }
        },
        true);
    if (!queued) p.cb(p.tag.c_str(), nullptr, 0);
  }
}

}  // namespace bb::media
