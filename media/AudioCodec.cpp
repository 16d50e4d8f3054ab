/*
 * Converts between codec types, stream flags and engine codes with three stateless switches.
 * getTypeByFlag undoes getFlag for types 0, 1 and 2; another type, such as 7, becomes flag 1 and
 * comes back as type 1.
 */
#include "media/AudioCodec.h"

AudioCodec& AudioCodec::sharedInstance() {
    static AudioCodec instance;
    return instance;
}

int32_t AudioCodec::getFlag(int32_t type) const {
    switch (type) {
        case 0:
            return 2;
        case 2:
            return 5;
        default:
            return 1;
    }
}

int32_t AudioCodec::getCode(int32_t type) const {
    switch (type) {
        case 0:
            return 15;
        case 2:
            return 16;
        default:
            return 20;
    }
}

int32_t AudioCodec::getTypeByFlag(int32_t flag) const {
    switch (flag) {
        case 2:
            return 0;
        case 5:
            return 2;
        default:
            return 1;
    }
}
