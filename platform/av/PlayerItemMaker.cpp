/*
 * Keeps one process-wide item maker behind a mutex. Making an item copies the maker out and calls
 * it, and falls back to FFmpeg when it is empty or returns null.
 */
#include "platform/av/PlayerItemMaker.h"

#include "platform/av/FfmpegPlayer.h"
#include "platform/core/Log.h"

#include <mutex>
#include <utility>

namespace platform {

namespace {
std::mutex& makerMutex() {
    static std::mutex mu;
    return mu;
}
PlayerItemMaker& installedMaker() {
    static PlayerItemMaker maker;
    return maker;
}
}  // namespace

std::shared_ptr<PlayerItem> makePlayerItem(const std::string& url) {
    PlayerItemMaker maker;
    {
        // Only the copy needs the lock; the maker runs after it is released, so it can install
        // another maker without deadlocking.
        std::lock_guard lock(makerMutex());
        maker = installedMaker();
    }
    if (maker) {
        if (auto item = maker(url)) return item;
        logWarn("Player", "the installed item maker gave nothing; using FFmpeg");
    }
    return FfmpegPlayerItem::create(url);
}

PlayerItemMaker setPlayerItemMaker(PlayerItemMaker maker) {
    std::lock_guard lock(makerMutex());
    return std::exchange(installedMaker(), std::move(maker));
}

}  // namespace platform
