/*
 * Reduces a frame to 256 colours: a network of colours is trained on sampled pixels, then rounded
 * and sorted by green, and each pixel is matched to its nearest entry. Learn, BuildMap and Search
 * must run in that order, since BuildMap freezes the trained colours into the map and green index
 * that Search reads. Colour components are kept in blue, green, red order until the palette is
 * written out.
 */
#include "runner/Graphics/Gif_Quantiser.h"

#include <cmath>
#include <memory>

namespace {
constexpr int kNetSize = 256;
constexpr int kSpecials = 3;  // black, white, background
constexpr int kBackground = 2;
constexpr int kCycles = 100;
// The radius is fixed point with 6 fraction bits, so it can shrink by less than one entry at a
// time. It starts at 32 << 6 = 2048.
constexpr int kRadiusBiasShift = 6;
constexpr int kInitialRadius = 32 << kRadiusBiasShift;
constexpr int kRadiusDecrement = 30;
constexpr int kInitialAlpha = 1 << 10;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = 1.0;  // beta × gamma (gamma 1024)
// Candidate strides for visiting the pixels; Learn takes the first that does not divide the pixel
// count.
constexpr int kPrimes[] = {499, 491, 487, 503};

struct Colour {
    double b, g, r;
};

class Network {
public:
    Network()
    {
        net[0] = {0, 0, 0};
        net[1] = {255, 255, 255};
        net[kBackground] = {0, 0, 0};
        for (int i = kSpecials; i < kNetSize; ++i) {
            // The free entries start as a grey ramp, from 0 at entry 3 to about 254 at entry 255.
            const double v = (i - kSpecials) * 255.0 / (kNetSize - kSpecials);
            net[i] = {v, v, v};
        }
        for (int i = 0; i < kNetSize; ++i) {
            freq[i] = 1.0 / kNetSize;
            bias[i] = 0.0;
        }
    }

    void Learn(const uint32_t* pixels, int32_t n, int32_t factor)
    {
        const int32_t samples = n / factor;
        // Aims at about 100 shrinking steps: 50000 pixels at factor 10 give 5000 samples, so one
        // step every 50.
        int32_t delta = samples / kCycles;
        if (delta == 0) delta = 1;  // tiny samples: shrink after every sample rather than never
        int32_t alpha = kInitialAlpha;
        int32_t radius = kInitialRadius;
        int32_t rad = RadiusOf(radius);
        const int32_t decrement = 30 + (factor - 1) / 3;
        int32_t step = kPrimes[3];
        // A prime that does not divide n shares no factor with it, so the walk reaches each pixel
        // once before repeating any. 503 is left for counts divisible by the other three.
        for (int i = 0; i < 3; ++i)
            if (n % kPrimes[i] != 0) {
                step = kPrimes[i];
                break;
            }

        int64_t p = 0;
        for (int32_t k = 0; k < samples; ++k) {
            const uint32_t word = pixels[p];
            const double b = (word >> 16) & 0xFF, g = (word >> 8) & 0xFF, r = word & 0xFF;
            // Runs before the special-colour test, so the first pixel matches its own entry and is
            // not trained on.
            if (k == 0) net[kBackground] = {b, g, r};
            if (!IsSpecial(b, g, r)) {
                const int j = Contest(b, g, r);
                const double a = static_cast<double>(alpha) / kInitialAlpha;
                Move(j, a, b, g, r);
                if (rad > 0) MoveNeighbours(rad, j, a, b, g, r);
            }
            p += step;
            while (p >= n) p -= n;
            if ((k + 1) % delta == 0) {
                // From 1024 with a decrement of 33, alpha drops by 31 to 993. Integer division
                // stops the decay once alpha is below the decrement, so it never reaches 0.
                alpha -= alpha / decrement;
                radius -= radius / kRadiusDecrement;
                rad = RadiusOf(radius);
            }
        }
    }

    // Rounds and sorts the network by green and builds the green index.
    void BuildMap()
    {
        for (int i = 0; i < kNetSize; ++i) {
            map[i][0] = Clamp(net[i].b);
            map[i][1] = Clamp(net[i].g);
            map[i][2] = Clamp(net[i].r);
            map[i][3] = i;
        }
        int previous = 0, start = 0;
        // Selection sort on green. All four columns are swapped so that each colour stays whole
        // and keeps its original entry number.
        for (int i = 0; i < kNetSize; ++i) {
            int smallest = i, smallestGreen = map[i][1];
            for (int j = i + 1; j < kNetSize; ++j)
                if (map[j][1] < smallestGreen) {
                    smallest = j;
                    smallestGreen = map[j][1];
                }
            if (smallest != i)
                for (int c = 0; c < 4; ++c) {
                    const int t = map[i][c];
                    map[i][c] = map[smallest][c];
                    map[smallest][c] = t;
                }
            if (smallestGreen != previous) {
                // A green value that occurs points to the middle of its run, and values in a gap
                // point to the next higher green. For sorted greens 0, 0, 0, 5, index[0] is 1 and
                // index[1] to index[4] are 3.
                index[previous] = (start + i) >> 1;
                for (int j = previous + 1; j < smallestGreen; ++j) index[j] = i;
                previous = smallestGreen;
                start = i;
            }
        }
        index[previous] = (start + kNetSize - 1) >> 1;
        // Greens above the largest one start the search at the last entry.
        for (int j = previous + 1; j < 256; ++j) index[j] = kNetSize - 1;
    }

    // The sorted map position nearest the colour, looking outwards from its green index.
    int Search(int b, int g, int r) const
    {
        // The largest possible distance is 3 * 255 = 765, so 1000 lets the first entry examined
        // become the best.
        int best = 0, bestDistance = 1000;
        int i = index[g], j = i - 1;
        while (i < kNetSize || j >= 0) {
            if (i < kNetSize) {
                int distance = map[i][1] - g;
                // The map is sorted by green, so once the green difference alone reaches the best
                // distance, nothing further this way can win. Moving i to the end closes this side
                // while the other goes on.
                if (distance >= bestDistance) {
                    i = kNetSize;
                } else {
                    if (distance < 0) distance = -distance;
                    distance += std::abs(map[i][0] - b);
                    // Red is added only if green and blue together still beat the best: with a
                    // best of 10, differences of 3 and 8 already rule the entry out.
                    if (distance < bestDistance) {
                        distance += std::abs(map[i][2] - r);
                        if (distance < bestDistance) {
                            bestDistance = distance;
                            best = i;
                        }
                    }
                    ++i;
                }
            }
            if (j >= 0) {
                int distance = g - map[j][1];
                if (distance >= bestDistance) {
                    j = -1;
                } else {
                    if (distance < 0) distance = -distance;
                    distance += std::abs(map[j][0] - b);
                    if (distance < bestDistance) {
                        distance += std::abs(map[j][2] - r);
                        if (distance < bestDistance) {
                            bestDistance = distance;
                            best = j;
                        }
                    }
                    --j;
                }
            }
        }
        return best;
    }

    int map[kNetSize][4];  // blue, green, red, network entry

private:
    static int32_t RadiusOf(int32_t radius)
    {
        const int32_t rad = radius >> kRadiusBiasShift;
        // A radius of 1 counts as none, because the falloff in MoveNeighbours is zero at distance
        // 1 for that radius.
        return rad <= 1 ? 0 : rad;
    }
    static int Clamp(double v)
    {
        // Adding a half before truncating rounds to nearest, so 127.6 becomes 128.
        const int i = static_cast<int>(v + 0.5);
        return i < 0 ? 0 : (i > 255 ? 255 : i);
    }

    bool IsSpecial(double b, double g, double r) const
    {
        for (int i = 0; i < kSpecials; ++i)
            if (net[i].b == b && net[i].g == g && net[i].r == r) return true;
        return false;
    }

    // Picks the entry to train by distance minus bias, but credits the plain nearest entry. Each
    // contest adds an entry's frequency to its bias and a nearest match takes 1 off, so rarely
    // matched entries grow easier to choose. At a frequency of 1/256, one match in 256 contests
    // balances out.
    int Contest(double b, double g, double r)
    {
        double bestDistance = 1e30, bestBiasDistance = 1e30;
        int bestPosition = kSpecials, bestBiasPosition = kSpecials;
        for (int i = kSpecials; i < kNetSize; ++i) {
            const double distance = std::fabs(net[i].b - b) + std::fabs(net[i].g - g) + std::fabs(net[i].r - r);
            if (distance < bestDistance) {
                bestDistance = distance;
                bestPosition = i;
            }
            const double biased = distance - bias[i];
            if (biased < bestBiasDistance) {
                bestBiasDistance = biased;
                bestBiasPosition = i;
            }
            freq[i] -= kBeta * freq[i];
            bias[i] += kBetaGamma * freq[i];
        }
        freq[bestPosition] += kBeta;
        bias[bestPosition] -= kBetaGamma;
        return bestBiasPosition;
    }

    void Move(int i, double a, double b, double g, double r)
    {
        // With a = 1, as in the first samples, the entry takes the pixel's colour outright; with
        // 0.5 it goes halfway.
        net[i].b -= a * (net[i].b - b);
        net[i].g -= a * (net[i].g - g);
        net[i].r -= a * (net[i].r - r);
    }

    void MoveNeighbours(int rad, int i, double alpha, double b, double g, double r)
    {
        int lo = i - rad;
        // Both bounds are exclusive, so the lowest entry moved is 3 and the special colours stay
        // fixed.
        if (lo < kSpecials - 1) lo = kSpecials - 1;
        int hi = i + rad;
        if (hi > kNetSize) hi = kNetSize;
        const double radSquared = static_cast<double>(rad) * rad;
        int up = i + 1, down = i - 1, q = 1;
        while (up < hi || down > lo) {
            // Strength falls with the square of the distance: at radius 32 it is 1023/1024 of
            // alpha for the next entry and 63/1024 at distance 31.
            const double a = alpha * (radSquared - static_cast<double>(q) * q) / radSquared;
            ++q;
            if (up < hi) Move(up++, a, b, g, r);
            if (down > lo) Move(down--, a, b, g, r);
        }
    }

    Colour net[kNetSize];
    double freq[kNetSize];
    double bias[kNetSize];
    int index[256];
};
}  // namespace

void GifQuantiser_Run(const uint32_t* pixels, int32_t count, int32_t samplingFactor, uint8_t* indices,
                      GifQuantiserResult* result)
{
    // Learn divides by the factor, so 0 must not get through.
    if (samplingFactor < 1) samplingFactor = 1;
    auto network = std::make_unique<Network>();
    network->Learn(pixels, count, samplingFactor);
    network->BuildMap();
    for (int i = 0; i < kNetSize; ++i) {
        // The palette is stored red first, the reverse of the map. Its rows keep the map's sorted
        // order, so a position from Search is directly a palette index.
        result->colourMap[i][0] = static_cast<uint8_t>(network->map[i][2]);
        result->colourMap[i][1] = static_cast<uint8_t>(network->map[i][1]);
        result->colourMap[i][2] = static_cast<uint8_t>(network->map[i][0]);
    }
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t word = pixels[k];
        indices[k] = static_cast<uint8_t>(
            network->Search(static_cast<int>((word >> 16) & 0xFF), static_cast<int>((word >> 8) & 0xFF),
                            static_cast<int>(word & 0xFF)));
    }
}
