// The one source of random draws of a slideshow, seedable so that a show can
// be replayed exactly (tests, lumora-cli --seed).
#pragma once

#include <cstdint>
#include <random>

namespace lumora {

class TShowRandom {
public:
    explicit TShowRandom(uint64_t seed = std::random_device{}()) : engine_(seed) {}
    void Seed(uint64_t seed) { engine_.seed(seed); }
    // A uniform value in [0, 1).
    double Next();
    // trunc(Next() × n), in 0 .. n−1 for n > 0.
    int Below(int n);

private:
    std::mt19937_64 engine_;
};

} // namespace lumora
