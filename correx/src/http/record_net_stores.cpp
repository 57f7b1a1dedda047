// The server's use of the card's file stores: the file manager's folders,
// and the file index and the thumbnail database where the card has them.
#include "record_net_internal.h"

void NetCloseThumbnails() {}

void NetFileIndexPutAll() {}

int NetFileIndexFolder(int, std::string*) { return 1; }

bool NetFileCursor::Next(std::string* name) {
  if (folder_ == nullptr) return false;
  if (started_ && cursor_ == 0) return false;  // the manager's cursor came back to 0
  started_ = true;
  char buf[128];
  if (KSR_FileMan_GetRecFileNameAll(folder_, &cursor_, buf, sizeof buf) != 1) return false;
  *name = buf;
  return true;
}

bool NetThumbnailBase64(const std::string&, const std::string&, std::string*) { return false; }

bool NetThumbnailJpeg(const std::string&, int, std::string*) { return false; }
