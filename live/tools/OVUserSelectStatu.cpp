#include "live/tools/OVUserSelectStatu.h"

OrviUser OVUserSelectStatu::member() const {
    return OrviUser::fromUserExtend(user.user_extend).value_or(OrviUser{});
}
