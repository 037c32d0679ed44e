/*
 * Draws the built-in cube and sphere and sets lights and materials, all through OpenGL's
 * fixed-function calls. The cube is sent straight from a constant table, while the sphere's
 * vertices are computed once by its constructor and sent again at each draw. Lights and materials
 * copy the caller's arrays when they are built, hand them to OpenGL when activated or applied, and
 * free them when destroyed. The constructors touch no OpenGL state, but the drawing, activating
 * and applying need a current context.
 */
#include "object.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Lays the vertices out ring by ring from the pole at -z to the one at +z, so vertex j of ring i
// has the index i * sectors + j. Both counts must be at least 2, since the steps divide by one
// less.
Sphere::Sphere(float radius, int rings, int sectors)
{
    const double pi = M_PI;
    // The steps are divided in double and kept in single precision, as every angle below.
    const float ringStep = float(pi / double(rings - 1));
    // The last sector lies on the first one, a full turn on: 5 sectors stand at 0, 90, 180, 270
    // and 360 degrees. The doubled seam lets u reach 1 there instead of jumping back to 0.
    const float sectorStep = float(2.0 * pi / double(sectors - 1));

    for (int i = 0; i < rings; ++i) {
        const float phi = float(double(ringStep * float(i)) - pi / 2.0);
        const float v = float(i) / float(rings - 1);
        const double cosPhi = std::cos(double(phi));
        const double sinPhi = std::sin(double(phi));
        for (int j = 0; j < sectors; ++j) {
            const float theta = sectorStep * float(j);
            const float u = float(j) / float(sectors - 1);
            const double cosTheta = std::cos(double(theta));
            const double sinTheta = std::sin(double(theta));

            const float x = float(cosTheta * double(radius) * cosPhi);
            const float y = float(sinTheta * double(radius) * cosPhi);
            const float z = float(sinPhi * double(radius));
            vertices.append(QVector3D(x, y, z));
            normals.append(QVector3D(float(cosTheta * cosPhi), float(cosPhi * sinTheta), std::sin(phi)));
            // Points the way theta grows. Its length is the radius times cosPhi, so it is not a
            // unit vector and shrinks to nothing at the poles.
            tangents.append(QVector3D(-y, x, 0.0f));
            texCoords.append({u, v});
        }
    }

    for (int r = 1; r < rings; ++r) {
        const int a = (r - 1) * sectors;
        const int b = r * sectors;
        // Each cell between two rings is split along one diagonal: with 4 sectors, the first gives
        // {0, 4, 5} and {0, 5, 1}. The loop stops one short because the seam vertices already
        // close the ring.
        for (int k = 0; k + 1 < sectors; ++k) {
            triangles.append({a + k, b + k, b + k + 1});
            triangles.append({a + k, b + k + 1, a + k + 1});
        }
    }
}

// The cube reaches from -5 to 5 on each axis, an edge of 10.
void drawCube()
{
    struct Corner {
        GLint s, t;
        GLint x, y, z;
    };
    struct Face {
        GLfloat nx, ny, nz;
        Corner corners[4];
    };
    // Every face winds counter-clockwise seen from outside.
    static const Face faces[] = {
        {0, 0, -1, {{0, 1, 5, -5, -5}, {1, 1, -5, -5, -5}, {1, 0, -5, 5, -5}, {0, 0, 5, 5, -5}}},  /* -Z */
        {0, 0, 1, {{0, 0, -5, -5, 5}, {1, 0, 5, -5, 5}, {1, 1, 5, 5, 5}, {0, 1, -5, 5, 5}}},       /* +Z */
        {1, 0, 0, {{0, 1, 5, 5, -5}, {1, 1, 5, 5, 5}, {1, 0, 5, -5, 5}, {0, 0, 5, -5, -5}}},       /* +X */
        {-1, 0, 0, {{0, 0, -5, -5, -5}, {1, 0, -5, -5, 5}, {1, 1, -5, 5, 5}, {0, 1, -5, 5, -5}}},  /* -X */
        {0, 1, 0, {{0, 0, -5, 5, 5}, {0, 1, 5, 5, 5}, {1, 1, 5, 5, -5}, {1, 0, -5, 5, -5}}},       /* +Y */
        {0, -1, 0, {{0, 0, -5, -5, -5}, {0, 1, 5, -5, -5}, {1, 1, 5, -5, 5}, {1, 0, -5, -5, 5}}},  /* -Y */
    };
    glBegin(GL_QUADS);
    for (const Face& face : faces) {
        // OpenGL attaches the current normal and texture coordinate to a vertex when glVertex is
        // called, so both are set before it; one normal serves the four corners of its face.
        glNormal3f(face.nx, face.ny, face.nz);
        for (const Corner& c : face.corners) {
            glTexCoord2i(c.s, c.t);
            glVertex3i(c.x, c.y, c.z);
        }
    }
    glEnd();
}

void Sphere::draw(ShaderProgram* /*program: the caller binds it*/)
{
    if (triangles.isEmpty())
        return;
    // The triangle list runs clockwise seen from outside; swapping the front-face rule for the
    // draw lets back-face culling keep the outside of the sphere.
    GLint previousFrontFace = GL_CCW;
    // The caller's rule is read first and put back at the end, so that counter-clockwise objects
    // such as the cube are still culled correctly afterwards.
    glGetIntegerv(GL_FRONT_FACE, &previousFrontFace);
    glFrontFace(GL_CW);
    for (const auto& triangle : triangles) {
        glBegin(GL_TRIANGLES);
        // One index picks from all three lists, which the constructor fills in step.
        for (int n : triangle) {
            glTexCoord2f(texCoords[n][0], texCoords[n][1]);
            glNormal3f(normals[n].x(), normals[n].y(), normals[n].z());
            glVertex3f(vertices[n].x(), vertices[n].y(), vertices[n].z());
        }
        glEnd();
    }
    glFrontFace(GLenum(previousFrontFace));
}

namespace {
// The source must hold at least `count` floats. The copy belongs to the caller and is released
// with std::free, not delete.
float* copyFloats(const float* source, int count)
{
    auto* copy = static_cast<float*>(std::malloc(sizeof(float) * size_t(count)));
    std::memcpy(copy, source, sizeof(float) * size_t(count));
    return copy;
}
} // namespace

// Reads four floats from each array, but three from spotDirection; the caller's arrays may go
// afterwards. In the initialisers the name inside the brackets is the parameter, the one outside
// the member.
LightClass::LightClass(unsigned int light, float* ambient, float* diffuse, float* specular,
                       float* position, float* spotDirection, float spotExponent, float spotCutoff,
                       float constantAttenuation, float linearAttenuation, float quadraticAttenuation)
    : lightId(light)
    , ambient(copyFloats(ambient, 4))
    , diffuse(copyFloats(diffuse, 4))
    , specular(copyFloats(specular, 4))
    , position(copyFloats(position, 4))
    , spotDirection(copyFloats(spotDirection, 3))
    , spotExponent(spotExponent)
    , spotCutoff(spotCutoff)
    , constantAttenuation(constantAttenuation)
    , linearAttenuation(linearAttenuation)
    , quadraticAttenuation(quadraticAttenuation)
{
}

// Frees only the copies. OpenGL holds its own values, so a light still enabled stays on until
// Deactivate.
LightClass::~LightClass()
{
    for (float* buffer : {ambient, diffuse, specular, position, spotDirection})
        std::free(buffer);
}

// OpenGL transforms the position and spot direction by the modelview matrix in force at this call.
// The view must therefore be set first, and the call repeated when it changes, or the light stays
// where the old view put it.
void LightClass::Activate()
{
    glEnable(lightId);
    glLightfv(lightId, GL_AMBIENT, ambient);
    glLightfv(lightId, GL_DIFFUSE, diffuse);
    glLightfv(lightId, GL_SPECULAR, specular);
    glLightfv(lightId, GL_POSITION, position);
    glLightfv(lightId, GL_SPOT_DIRECTION, spotDirection);
    glLightf(lightId, GL_SPOT_EXPONENT, spotExponent);
    glLightf(lightId, GL_SPOT_CUTOFF, spotCutoff);
    glLightf(lightId, GL_CONSTANT_ATTENUATION, constantAttenuation);
    glLightf(lightId, GL_LINEAR_ATTENUATION, linearAttenuation);
    glLightf(lightId, GL_QUADRATIC_ATTENUATION, quadraticAttenuation);
}

// Only the switch is cleared; the parameters stay in OpenGL's state.
void LightClass::Deactivate()
{
    glDisable(lightId);
}

Material::Material(float* ambient, float* diffuse, float* specular, float* emission, float shininess)
    : ambient(copyFloats(ambient, 4))
    , diffuse(copyFloats(diffuse, 4))
    , specular(copyFloats(specular, 4))
    , emission(copyFloats(emission, 4))
    , shininess(shininess)
{
}

Material::~Material()
{
    for (float* buffer : {ambient, diffuse, specular, emission})
        std::free(buffer);
}

// The values stay in force for whatever is drawn next, until another material is applied. OpenGL
// accepts a shininess from 0 to 128 and leaves the old one in place for any other.
void Material::Apply()
{
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}
