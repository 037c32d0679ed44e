#include "textures.h"

#include <algorithm>
#include <cmath>

using noise::clamp01;
using noise::fbm;
using noise::mix;
using noise::smoothstep;
using noise::Vec3;

namespace textures {

namespace {

const double pi = 3.14159265358979323846;

Colour rgb(double r, double g, double b) { return {r, g, b}; }
Colour operator*(Colour c, double s) { return {c.r * s, c.g * s, c.b * s}; }
Colour operator+(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Colour mix(Colour a, Colour b, double t)
{
    return {noise::mix(a.r, b.r, t), noise::mix(a.g, b.g, t), noise::mix(a.b, b.b, t)};
}

QRgb toRgb(Colour c)
{
    auto byte = [](double v) { return int(std::lround(clamp01(v) * 255.0)); };
    return qRgb(byte(c.r), byte(c.g), byte(c.b));
}

// Paints an image from a function of the pixel centre in [0, 1] x [0, 1], v growing downwards.
QImage paint(int width, int height, const std::function<Colour(double u, double v)>& shade)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = toRgb(shade((x + 0.5) / width, (y + 0.5) / height));
    }
    return image;
}

// --- Crate -------------------------------------------------------------------------------------

// One board of the crate face at a pixel: which board, where along and across its grain, and how
// far the pixel is from the board's nearest edge (all in face units, the face being 1 x 1).
struct Board {
    int id = 0;
    double along = 0.0;
    double across = 0.0;
    double edgeDistance = 0.0;
    double centre = 0.0; // across coordinate of the board's middle line
    double shadow = 1.0; // darkening cast by the boards lying on top of this one
};

const double frameWidth = 0.115;
const double braceHalfWidth = 0.072;
const int plankCount = 5;
const double sqrt2 = 1.41421356237309504880;

// Signed distance across the brace, which runs from the inner bottom-left to the inner top-right corner.
double braceOffset(double u, double v) { return (u + v - 1.0) / sqrt2; }

double distanceToFrameOpening(double u, double v)
{
    return std::min(std::min(u - frameWidth, 1.0 - frameWidth - u),
                    std::min(v - frameWidth, 1.0 - frameWidth - v));
}

Board boardAt(double u, double v)
{
    Board board;
    if (v < frameWidth || v > 1.0 - frameWidth) { // top and bottom boards run the full width
        const double inBoard = v < frameWidth ? v : v - (1.0 - frameWidth);
        board.id = v < frameWidth ? 0 : 1;
        board.along = u;
        board.across = v;
        board.centre = v < frameWidth ? frameWidth / 2.0 : 1.0 - frameWidth / 2.0;
        board.edgeDistance = std::min(std::min(inBoard, frameWidth - inBoard), std::min(u, 1.0 - u));
        return board;
    }
    if (u < frameWidth || u > 1.0 - frameWidth) { // side boards fit between them
        const double inBoard = u < frameWidth ? u : u - (1.0 - frameWidth);
        board.id = u < frameWidth ? 2 : 3;
        board.along = v;
        board.across = u;
        board.centre = u < frameWidth ? frameWidth / 2.0 : 1.0 - frameWidth / 2.0;
        board.edgeDistance = std::min(std::min(inBoard, frameWidth - inBoard),
                                      std::min(v - frameWidth, 1.0 - frameWidth - v));
        return board;
    }
    const double opening = distanceToFrameOpening(u, v);
    const double offset = braceOffset(u, v);
    if (std::abs(offset) < braceHalfWidth) { // the brace, under the frame at both ends
        board.id = 4;
        board.along = (u - v) / sqrt2;
        board.across = offset;
        board.edgeDistance = braceHalfWidth - std::abs(offset);
        board.shadow = 1.0 - 0.45 * std::exp(-opening / 0.012);
        return board;
    }
    // Vertical planks behind frame and brace, shaded where those lie on top of them.
    const double x = (u - frameWidth) / (1.0 - 2.0 * frameWidth) * plankCount;
    const double plank = std::floor(x);
    const double plankWidth = (1.0 - 2.0 * frameWidth) / plankCount;
    board.id = 5 + int(plank);
    board.along = v;
    board.across = u;
    board.centre = frameWidth + (plank + 0.5) * plankWidth;
    board.edgeDistance = std::min(x - plank, plank + 1.0 - x) * plankWidth;
    const double underBrace = std::abs(offset) - braceHalfWidth;
    // The light comes from the top left, so the shadow falls below and right of the raised boards.
    const double braceShadow = std::exp(-underBrace / (offset > 0.0 ? 0.018 : 0.006));
    board.shadow = (1.0 - 0.5 * std::exp(-opening / 0.016)) * (1.0 - 0.45 * braceShadow);
    return board;
}

// Wood grain: growth rings cut lengthwise, bent by noise, with fine fibres and an occasional knot.
Colour woodGrain(const Board& board)
{
    const auto seed = uint32_t(1000 + board.id * 37);
    const double tone = 0.86 + 0.22 * noise::random01(board.id, 0, 0, 7u);
    const double a = board.along;
    const double b = board.across;

    // A knot pushes the rings around it.
    const double knotAlong = 0.15 + 0.7 * noise::random01(board.id, 1, 0, 11u);
    const double knotAcross = board.centre + 0.03 * (noise::random01(board.id, 2, 0, 11u) - 0.5);
    const bool hasKnot = noise::random01(board.id, 3, 0, 11u) < 0.5;
    double knot = 0.0;
    if (hasKnot) {
        const double da = (a - knotAlong) * 0.6, db = b - knotAcross;
        knot = std::exp(-(da * da + db * db) / 0.0001);
    }

    const double rings = b * 55.0 + 3.0 * fbm(a * 2.5, b * 9.0, 0.0, seed, 4)
        + 0.6 * std::sin(a * 5.0 + board.id) + 4.0 * knot;
    const double ring = 0.5 + 0.5 * std::sin(rings * 2.0 * pi);
    const double fibres = fbm(a * 6.0, b * 320.0, 1.0, seed + 5u, 3);

    const Colour light = rgb(0.80, 0.60, 0.36);
    const Colour dark = rgb(0.55, 0.36, 0.18);
    Colour wood = mix(light, dark, std::pow(ring, 3.0) * 0.8 + 0.35 * (fibres - 0.5));
    wood = mix(wood, rgb(0.30, 0.18, 0.08), smoothstep(0.45, 0.9, knot));
    return wood * tone;
}

// Round nail heads where the frame is fixed to the planks and the brace.
double nailHead(double u, double v, double& highlight)
{
    const double m = frameWidth / 2.0;
    const double spots[][2] = {{m, m}, {1 - m, m}, {m, 1 - m}, {1 - m, 1 - m},
                               {0.5, m}, {0.5, 1 - m}, {m, 0.5}, {1 - m, 0.5},
                               {0.5 - 0.035, 0.5 - 0.035}, {0.5 + 0.035, 0.5 + 0.035}};
    const double radius = 0.011;
    for (const auto& spot : spots) {
        const double du = u - spot[0], dv = v - spot[1];
        const double d = std::sqrt(du * du + dv * dv);
        if (d < radius * 1.3) {
            highlight = std::exp(-((du + 0.004) * (du + 0.004) + (dv + 0.004) * (dv + 0.004)) / 0.00002);
            return smoothstep(radius * 1.3, radius * 0.9, d);
        }
    }
    highlight = 0.0;
    return 0.0;
}

Colour crateTexel(double u, double v)
{
    const Board board = boardAt(u, v);
    Colour wood = woodGrain(board);

    // Rounded board edges and the dark gaps between boards.
    const double bevel = smoothstep(0.0, 0.012, board.edgeDistance);
    const double gap = smoothstep(0.0015, 0.004, board.edgeDistance);
    wood = wood * ((0.55 + 0.45 * bevel) * (0.15 + 0.85 * gap) * board.shadow);

    // Wear: grime collects near the face's outer border.
    const double border = std::min(std::min(u, 1.0 - u), std::min(v, 1.0 - v));
    const double grime = fbm(u * 12.0, v * 12.0, 3.0, 77u, 4);
    wood = wood * (1.0 - 0.25 * std::exp(-border / 0.03) - 0.12 * smoothstep(0.55, 0.8, grime));

    double highlight = 0.0;
    const double nail = nailHead(u, v, highlight);
    const Colour iron = mix(rgb(0.22, 0.22, 0.24), rgb(0.85, 0.85, 0.8), highlight);
    return mix(wood, iron, nail);
}

// --- Marble and tiles --------------------------------------------------------------------------

Colour marbleTexel(double u, double v)
{
    // Veins are bands bent by turbulence; a second, finer set crosses them.
    const double turbulence = fbm(u * 2.0, v * 2.0, 0.5, 404u, 6);
    const double bands = std::sin((u * 1.4 + v * 0.9 + turbulence * 1.8) * 2.0 * pi);
    const double vein = std::pow(1.0 - std::abs(bands), 7.0);
    const double bend = fbm(u * 4.0, v * 4.0, 2.0, 405u, 5);
    const double crossing = std::sin((u * 0.8 - v * 2.1 + bend * 2.2) * 2.0 * pi);
    const double fine = std::pow(1.0 - std::abs(crossing), 24.0);
    const double cloud = fbm(u * 5.0, v * 5.0, 4.0, 406u, 5);
    Colour stone = mix(rgb(0.96, 0.95, 0.92), rgb(0.84, 0.85, 0.83), smoothstep(0.35, 0.7, cloud));
    stone = mix(stone, rgb(0.42, 0.45, 0.46), vein * 0.75);
    return mix(stone, rgb(0.58, 0.57, 0.54), fine * 0.45);
}

Colour tilesTexel(double u, double v)
{
    const int count = 8;
    const double x = u * count, y = v * count;
    const int column = int(std::floor(x)), row = int(std::floor(y));
    const double fx = x - column, fy = y - row;
    const double edge = std::min(std::min(fx, 1.0 - fx), std::min(fy, 1.0 - fy));

    const Colour palette[] = {rgb(0.72, 0.33, 0.18), rgb(0.14, 0.28, 0.56), rgb(0.90, 0.86, 0.74),
                              rgb(0.80, 0.60, 0.22), rgb(0.20, 0.45, 0.42)};
    const auto pick = int(noise::random01(column, row, 0, 31u) * 5.0);
    Colour glaze = palette[std::min(pick, 4)];
    glaze = glaze * (0.88 + 0.2 * fbm(u * 40.0, v * 40.0, 0.0, 32u, 4));

    // Raised glaze: lit from the top left, a darker rim bottom right.
    const double slope = smoothstep(0.05, 0.14, edge);
    glaze = glaze * (1.0 + (1.0 - slope) * 0.18 * (fx + fy < 1.0 ? 1.0 : -1.0));

    const Colour grout = rgb(0.70, 0.68, 0.62) * (0.85 + 0.2 * fbm(u * 90.0, v * 90.0, 5.0, 33u, 3));
    return mix(grout, glaze, smoothstep(0.03, 0.05, edge));
}

// --- Environments ------------------------------------------------------------------------------

double elevationOf(Vec3 d) { return std::asin(std::max(-1.0, std::min(1.0, d.y))); }

Colour outdoorSky(Vec3 d, double elevation)
{
    const double height = std::pow(std::max(elevation, 0.0) / (pi / 2.0), 0.5);
    Colour sky = mix(rgb(0.80, 0.87, 0.94), rgb(0.16, 0.34, 0.74), height);

    // Clouds on a dome: the noise follows the direction, so it has no seam.
    const double cover = fbm(d * 2.5 + Vec3{3.0, 7.0, 1.0}, 91u, 5);
    const double cloud = smoothstep(0.52, 0.72, cover) * smoothstep(0.03, 0.25, elevation);
    const Colour cloudColour =
        mix(rgb(0.70, 0.72, 0.78), rgb(0.98, 0.98, 0.98), smoothstep(0.5, 0.8, cover));
    sky = mix(sky, cloudColour, cloud * 0.9);

    // The sun shines through thin cloud.
    const Vec3 sun = noise::normalized({-0.45, 0.42, -0.79});
    const double toSun = noise::dot(d, sun);
    const double glow = 0.35 * std::exp((toSun - 1.0) * 25.0) + 0.5 * std::exp((toSun - 1.0) * 400.0);
    sky = sky + rgb(1.0, 0.85, 0.6) * glow;
    const double disc = smoothstep(std::cos(2.6 * pi / 180.0), std::cos(1.8 * pi / 180.0), toSun);
    return mix(sky, rgb(1.0, 0.98, 0.9), disc);
}

// The skyline: distant hills as a periodic function of the azimuth.
double hillTop(Vec3 d)
{
    const double azimuth = std::atan2(d.x, d.z);
    return 0.06 + 0.035 * std::sin(3.0 * azimuth + 0.7) + 0.02 * std::sin(7.0 * azimuth + 2.1)
        + 0.008 * std::sin(17.0 * azimuth + 4.0);
}

Colour outdoorGround(Vec3 d, double elevation)
{
    const Colour haze = rgb(0.62, 0.70, 0.74);
    // The point on the ground plane one unit below the eye: meadows, fields of ripe grain and
    // ponds that mirror the sky.
    const double depth = std::max(-d.y, 1e-3);
    const double gx = d.x / depth, gz = d.z / depth;
    const double fields = fbm(gx * 0.35, gz * 0.35, 9.0, 92u, 4);
    const double detail = fbm(gx * 1.5, gz * 1.5, 2.0, 93u, 3);
    const double water = fbm(gx * 0.22, gz * 0.22, 4.0, 94u, 4);
    Colour ground = mix(rgb(0.33, 0.50, 0.20), rgb(0.78, 0.66, 0.36), smoothstep(0.42, 0.6, fields));
    ground = ground * (0.8 + 0.35 * detail);
    const Colour pond =
        mix(rgb(0.30, 0.45, 0.62), rgb(0.55, 0.66, 0.78), smoothstep(-0.6, -0.05, elevation));
    ground = mix(ground, pond, smoothstep(0.60, 0.63, water));
    const double distanceHaze = std::exp(elevation * 7.0);
    return mix(ground, haze, distanceHaze);
}

} // namespace

// --- Cube-map geometry -------------------------------------------------------------------------

const char* faceSuffix(Face face)
{
    switch (face) {
    case Face::PositiveZ: return "_front";
    case Face::NegativeZ: return "_back";
    case Face::PositiveY: return "_up";
    case Face::NegativeY: return "_down";
    case Face::NegativeX: return "_left";
    case Face::PositiveX: return "_right";
    }
    return "";
}

namespace {
// The direction through a point of a face, given in texels from the face's top left corner.
Vec3 faceDirection(Face face, double column, double row, int size)
{
    // OpenGL picks a face by the major axis and reads it at s = (sc / |ma| + 1) / 2 and
    // t = (tc / |ma| + 1) / 2; t = 0 is the first row uploaded, the image's top row here.
    const double sc = 2.0 * column / size - 1.0;
    const double tc = 2.0 * row / size - 1.0;
    Vec3 d;
    switch (face) {
    case Face::PositiveX: d = {1.0, -tc, -sc}; break;
    case Face::NegativeX: d = {-1.0, -tc, sc}; break;
    case Face::PositiveY: d = {sc, 1.0, tc}; break;
    case Face::NegativeY: d = {sc, -1.0, -tc}; break;
    case Face::PositiveZ: d = {sc, -tc, 1.0}; break;
    case Face::NegativeZ: d = {-sc, -tc, -1.0}; break;
    }
    return noise::normalized(d);
}

// The mean over a 3 x 3 grid of directions inside the texel, which keeps distant floor lines and
// hill tops from aliasing.
Colour texelColour(const Environment& environment, Face face, int column, int row, int size)
{
    Colour sum;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            sum = sum + environment(faceDirection(face, column + (i + 0.5) / 3.0,
                                                  row + (j + 0.5) / 3.0, size));
    }
    return sum * (1.0 / 9.0);
}
} // namespace

Vec3 faceTexelDirection(Face face, int column, int row, int size)
{
    return faceDirection(face, column + 0.5, row + 0.5, size);
}

QVector<AssetImage> cubeMap(const QString& prefix, const Environment& environment, int size)
{
    QVector<AssetImage> faces;
    for (Face face : {Face::PositiveZ, Face::NegativeZ, Face::PositiveY, Face::NegativeY, Face::NegativeX,
                      Face::PositiveX}) {
        QImage image(size, size, QImage::Format_RGB32);
        for (int row = 0; row < size; ++row) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
            for (int column = 0; column < size; ++column)
                line[column] = toRgb(texelColour(environment, face, column, row, size));
        }
        faces.append({prefix + QLatin1String(faceSuffix(face)) + ".png", image});
    }
    return faces;
}

Colour outdoorEnvironment(Vec3 d)
{
    const double elevation = elevationOf(d);
    const double skyline = hillTop(d);
    const Colour haze = rgb(0.62, 0.70, 0.74);
    if (elevation >= 0.0) {
        // Hills darken towards their foot and fade into the haze with distance.
        const double foot = clamp01(elevation / skyline);
        const Colour hills = mix(haze, rgb(0.30, 0.42, 0.40), 0.35 + 0.3 * foot);
        const double hillMask = smoothstep(skyline + 0.008, skyline - 0.008, elevation);
        const Colour hillside = mix(hills, haze, smoothstep(0.015, 0.0, elevation));
        return mix(outdoorSky(d, elevation), hillside, hillMask);
    }
    return outdoorGround(d, elevation);
}

Colour studioEnvironment(Vec3 d)
{
    const double elevation = elevationOf(d);
    Colour room = mix(rgb(0.10, 0.10, 0.11), rgb(0.24, 0.24, 0.26), 0.5 + 0.5 * d.y);
    if (d.y < 0.0) {
        // Floor tiles one unit wide, the eye two units above them; lines fade with distance.
        const double depth = std::max(-d.y, 1e-3);
        const double fx = 2.0 * d.x / depth, fz = 2.0 * d.z / depth;
        auto line = [](double t) { return std::abs(t - std::floor(t + 0.5)); };
        // Lines thinner than a texel are faded out towards the horizon.
        const double lines = smoothstep(0.02, 0.05, std::min(line(fx), line(fz)));
        const double grid = noise::mix(1.0, lines, smoothstep(0.12, 0.4, depth));
        const double fade = std::exp(elevation * 5.0);
        Colour floor = mix(rgb(0.05, 0.05, 0.05), rgb(0.30, 0.29, 0.28), grid);
        room = mix(floor, rgb(0.17, 0.17, 0.18), fade);
    }

    struct SoftBox {
        Vec3 centre;
        double halfWidth, halfHeight;
        Colour colour;
    };
    const SoftBox boxes[] = {
        {noise::normalized({0.65, 0.55, 0.52}), 0.42, 0.28, rgb(1.0, 0.93, 0.80)},  // warm key light
        {noise::normalized({-0.75, 0.25, 0.60}), 0.30, 0.30, rgb(0.55, 0.68, 0.95)}, // cool fill light
        {{0.0, 1.0, 0.0}, 0.55, 0.55, rgb(0.95, 0.95, 0.95)},                        // ceiling panel
        {noise::normalized({0.1, 0.15, -1.0}), 0.07, 0.55, rgb(1.0, 1.0, 1.0)},      // rim strip
    };
    for (const SoftBox& box : boxes) {
        const double facing = noise::dot(d, box.centre);
        if (facing <= 0.0)
            continue;
        // Coordinates on the box's plane, one unit from the eye.
        const Vec3 onPlane = d * (1.0 / facing) - box.centre;
        const Vec3 helper = std::abs(box.centre.y) > 0.9 ? Vec3{0.0, 0.0, 1.0} : Vec3{0.0, 1.0, 0.0};
        const Vec3 across = noise::normalized(noise::cross(helper, box.centre));
        const Vec3 up = noise::cross(box.centre, across);
        const double x = std::abs(noise::dot(onPlane, across)), y = std::abs(noise::dot(onPlane, up));
        const double soft = 0.05;
        const double inside = smoothstep(box.halfWidth + soft, box.halfWidth - soft, x)
            * smoothstep(box.halfHeight + soft, box.halfHeight - soft, y);
        const double outside = std::max(x - box.halfWidth, 0.0) + std::max(y - box.halfHeight, 0.0);
        room = room + box.colour * (0.12 * std::exp(-outside * 6.0));
        room = mix(room, box.colour, inside);
    }
    return room;
}

QImage crate(int size) { return paint(size, size, crateTexel); }
QImage marble(int size) { return paint(size, size, marbleTexel); }
QImage tiles(int size) { return paint(size, size, tilesTexel); }

QVector<AssetImage> allTextures()
{
    QVector<AssetImage> images;
    images.append({"crate.png", crate(512)});
    images.append({"marble.jpg", marble(512)});
    images.append({"tiles.png", tiles(512)});
    images += cubeMap("uffizi", outdoorEnvironment, 256);
    images += cubeMap("studio", studioEnvironment, 256);
    return images;
}

} // namespace textures
