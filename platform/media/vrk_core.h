// The media framework's start and end, shared by the player and the bench
// tools. vrk_init routes libav's own messages into the utility trace
// (module "libav": errors at level 1, warnings at 2, the rest at 4), so
// they appear only when KSR_TRACE asks for them. Calls nest: the framework
// ends with the last vrk_deinit.
#pragma once

// cachePath: the plug-in cache folder (VRK_PLGCACHE_PATH); this framework
// has no plug-ins to cache, so it is only traced. Returns 0.
int vrk_init(const char* cachePath);
int vrk_deinit();
