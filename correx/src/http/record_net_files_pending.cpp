// The requests whose file stores are not part of this build yet.
#include "record_net_internal.h"

int NetGetFileList(KSR_HTTP_CTX*) { return -1; }
int NetGetFileInfo(KSR_HTTP_CTX*) { return -1; }
int NetGetThumbnail(KSR_HTTP_CTX*) { return -1; }
int NetDeleteFile(KSR_HTTP_CTX*) { return -1; }
int NetGetDriveRecord(KSR_HTTP_CTX*) { return -1; }
int NetGetGpsRecord(KSR_HTTP_CTX*) { return -1; }
void NetCloseThumbnails() {}
void NetFileIndexPutAll() {}
