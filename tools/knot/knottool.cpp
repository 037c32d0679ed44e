// Writes the shipped model models/knot.obj: a (2, 3) torus knot, a tube swept along the curve,
// with a normal and a texture coordinate at every vertex (u along the tube, v around it).
//
//   glslpad-knot write DIR    writes DIR/knot.obj
//   glslpad-knot check DIR    exits with 1 unless DIR/knot.obj is what `write` makes

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

constexpr int turnsP = 2;           // times round the axis of symmetry
constexpr int turnsQ = 3;           // times through the hole
constexpr int segments = 160;       // along the curve
constexpr int sides = 20;           // around the tube
constexpr double tubeRadius = 0.45;
constexpr double pi = 3.14159265358979323846;

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec normalised(Vec a)
{
    const double length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return (1.0 / length) * a;
}

Vec curve(double t)
{
    const double r = 2.0 + std::cos(turnsQ * t);
    return {r * std::cos(turnsP * t), r * std::sin(turnsP * t), std::sin(turnsQ * t)};
}

std::string line(const char* kind, double a, double b, double c = NAN)
{
    char text[96];
    if (std::isnan(c))
        std::snprintf(text, sizeof text, "%s %.5f %.5f\n", kind, a, b);
    else
        std::snprintf(text, sizeof text, "%s %.5f %.5f %.5f\n", kind, a, b, c);
    // No "-0.00000": the same text whatever the sign of a rounded zero.
    std::string result = text;
    for (std::size_t at; (at = result.find("-0.00000")) != std::string::npos;)
        result.erase(at, 1);
    return result;
}

std::string knotObj()
{
    std::ostringstream obj;
    obj << "# A (2, 3) torus knot made by tools/knot for glslpad\n";
    std::ostringstream positions, normals, texCoords;
    for (int i = 0; i <= segments; ++i) {
        const double t = 2.0 * pi * i / segments;
        // A frame along the curve: the tangent, and two directions across it.
        const double step = 1e-4;
        const Vec tangent = normalised(curve(t + step) - curve(t - step));
        const Vec bend = curve(t + step) + curve(t - step) - 2.0 * curve(t);
        const Vec binormal = normalised(cross(tangent, bend));
        const Vec across = cross(binormal, tangent);
        for (int j = 0; j <= sides; ++j) {
            const double a = 2.0 * pi * j / sides;
            const Vec normal = std::cos(a) * across + std::sin(a) * binormal;
            const Vec position = curve(t) + tubeRadius * normal;
            positions << line("v", position.x, position.y, position.z);
            normals << line("vn", normal.x, normal.y, normal.z);
            texCoords << line("vt", double(i) / segments, double(j) / sides);
        }
    }
    obj << positions.str() << texCoords.str() << normals.str();
    const auto corner = [](int i, int j) {
        const std::string n = std::to_string(i * (sides + 1) + j + 1);
        return n + '/' + n + '/' + n;
    };
    for (int i = 0; i < segments; ++i) {
        for (int j = 0; j < sides; ++j) {
            // Counter-clockwise seen from outside the tube.
            obj << "f " << corner(i, j) << ' ' << corner(i + 1, j) << ' ' << corner(i + 1, j + 1) << '\n';
            obj << "f " << corner(i, j) << ' ' << corner(i + 1, j + 1) << ' ' << corner(i, j + 1) << '\n';
        }
    }
    return obj.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::string(argv[1]) != "write" && std::string(argv[1]) != "check")) {
        std::fprintf(stderr, "usage: glslpad-knot write|check DIR\n");
        return 2;
    }
    const std::string path = std::string(argv[2]) + "/knot.obj";
    const std::string made = knotObj();
    if (std::string(argv[1]) == "write") {
        std::ofstream out(path, std::ios::binary);
        out << made;
        return out.good() ? 0 : 1;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (committed == made)
        return 0;
    std::fprintf(stderr, "%s is not what glslpad-knot writes: cmake --build BUILD --target model-files\n",
                 path.c_str());
    return 1;
}
