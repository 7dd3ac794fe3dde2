// The terminal key decoder over arbitrary byte streams: every unit it ends takes at least one
// byte and never more than it was given, every code is one a byte can give, and the byte-at-a-time
// loop of the key wait always moves on.
#include "platform/key_decoder.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "key decoder: %s\n", what);
    std::abort();
}

void check_result(const floyd::key_decoding& got) {
    if (got.outcome == floyd::key_outcome::key && (got.result < -128 || got.result > 127)) {
        broken("a code no byte gives");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const bool idle : {false, true}) {
        const floyd::key_decoding got = floyd::decode_key(data, size, idle);
        check_result(got);
        if (got.consumed > size) {
            broken("took more bytes than it was given");
        }
        if (got.outcome == floyd::key_outcome::need_more) {
            if (idle && size != 0) {
                broken("asked for more once the terminal was quiet");
            }
            if (got.consumed != size) {
                broken("asked for more without taking every byte");
            }
            // A unit that would be a key if nothing followed must be one when nothing does.
            if (got.short_wait &&
                floyd::decode_key(data, size, true).outcome != floyd::key_outcome::key) {
                broken("promised a key on a pause and gave none");
            }
        } else if (got.consumed == 0) {
            broken("ended a unit without taking a byte");
        }
    }

    // Decoding the whole stream unit by unit, as the key wait would, always moves forward.
    std::size_t at = 0;
    while (at < size) {
        const floyd::key_decoding got = floyd::decode_key(data + at, size - at, true);
        check_result(got);
        if (got.consumed == 0 || got.consumed > size - at) {
            broken("no progress through the stream");
        }
        at += got.consumed;
    }
    return 0;
}
