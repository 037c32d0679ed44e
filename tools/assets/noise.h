#ifndef GLSLPAD_ASSETS_NOISE_H
#define GLSLPAD_ASSETS_NOISE_H

// Deterministic value noise for the texture generators: integer hashing only, no global random
// state, so every run of the generator paints the same pixels.

#include <cmath>
#include <cstdint>

namespace noise {

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 normalized(Vec3 a) { return a * (1.0 / std::sqrt(dot(a, a))); }

inline double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }
inline double mix(double a, double b, double t) { return a + (b - a) * t; }
inline Vec3 mix(Vec3 a, Vec3 b, double t) { return a + (b - a) * t; }
inline double smoothstep(double edge0, double edge1, double x)
{
    const double t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

// A well-mixed 32-bit hash of a lattice point (the finaliser of MurmurHash3).
inline uint32_t hash(int32_t x, int32_t y, int32_t z, uint32_t seed)
{
    uint32_t h = seed ^ (uint32_t(x) * 0x8da6b343u) ^ (uint32_t(y) * 0xd8163841u)
        ^ (uint32_t(z) * 0xcb1ab31fu);
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

// A hash mapped to [0, 1).
inline double random01(int32_t x, int32_t y, int32_t z, uint32_t seed)
{
    return double(hash(x, y, z, seed) >> 8) / double(1u << 24);
}

// Smooth value noise in [0, 1): lattice values blended with a quintic fade, so the gradient is
// continuous across cells.
inline double valueNoise(double x, double y, double z, uint32_t seed)
{
    const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const auto ix = int32_t(fx), iy = int32_t(fy), iz = int32_t(fz);
    auto fade = [](double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); };
    const double u = fade(x - fx), v = fade(y - fy), w = fade(z - fz);
    auto at = [&](int dx, int dy, int dz) { return random01(ix + dx, iy + dy, iz + dz, seed); };
    const double x00 = mix(at(0, 0, 0), at(1, 0, 0), u);
    const double x10 = mix(at(0, 1, 0), at(1, 1, 0), u);
    const double x01 = mix(at(0, 0, 1), at(1, 0, 1), u);
    const double x11 = mix(at(0, 1, 1), at(1, 1, 1), u);
    return mix(mix(x00, x10, v), mix(x01, x11, v), w);
}

// Fractal sum of octaves, normalised back to [0, 1).
inline double fbm(double x, double y, double z, uint32_t seed, int octaves = 5)
{
    double sum = 0.0, amplitude = 0.5, total = 0.0, frequency = 1.0;
    for (int i = 0; i < octaves; ++i) {
        const uint32_t octaveSeed = seed + uint32_t(i) * 101u;
        sum += amplitude * valueNoise(x * frequency, y * frequency, z * frequency, octaveSeed);
        total += amplitude;
        amplitude *= 0.5;
        frequency *= 2.0;
    }
    return sum / total;
}

inline double fbm(Vec3 p, uint32_t seed, int octaves = 5) { return fbm(p.x, p.y, p.z, seed, octaves); }

} // namespace noise

#endif
