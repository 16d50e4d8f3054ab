// The completion handed to the server selection: told once an address is chosen.
#pragma once

#include <functional>
#include <memory>

class V3_LoadServerDelegate {
public:
    using Block = std::function<void()>;

    static std::shared_ptr<V3_LoadServerDelegate> init(Block block) {
        return std::make_shared<V3_LoadServerDelegate>(std::move(block));
    }
    explicit V3_LoadServerDelegate(Block block) : loadServerSuccess(std::move(block)) {}
    virtual ~V3_LoadServerDelegate() = default;

    virtual void onLoadServerSuccess() {
        if (loadServerSuccess) loadServerSuccess();
    }

    Block loadServerSuccess;
};
