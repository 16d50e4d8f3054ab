// The one maker of player items for the app's players: `makePlayerItem(url)` gives an FFmpeg item
// unless another maker is installed. View tests install a maker of fake items
// (`FakePlayerItemMaker`, FakePlayer.h), so a screen that builds its own player plays scripted
// media on the virtual clock.
//
//   auto item = platform::makePlayerItem(url);          // FfmpegPlayerItem by default
//   auto player = platform::Player::create(item);
#pragma once
#include "platform/av/Player.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

using PlayerItemMaker = std::function<std::shared_ptr<PlayerItem>(const std::string& url)>;

// An item for `url` from the installed maker (never null: a maker that gives nothing is replaced by
// the default one).
std::shared_ptr<PlayerItem> makePlayerItem(const std::string& url);
// Installs `maker` (empty: the FFmpeg default) and returns the one it replaces. Main thread.
PlayerItemMaker setPlayerItemMaker(PlayerItemMaker maker);

}  // namespace platform
