#pragma once
// The mark of every export of the media plug-in "qelbclMedia.plugin" (records headers media_*.h).

#define MEDIA_API __attribute__((visibility("default")))
