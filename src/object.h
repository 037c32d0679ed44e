#ifndef GLSLPAD_OBJECT_H
#define GLSLPAD_OBJECT_H

#include <QVector3D>
#include <QVector>
#include <array>

#include "glcompat.h"

// The cube drawn for object 1, edges from -5 to 5, each face with texture coordinates from (0, 0)
// to (1, 1).
void drawCube();

// A latitude-longitude sphere: rings from pole to pole, sectors around each ring (the seam twice).
class Sphere
{
public:
    Sphere(float radius, int rings, int sectors);
    void draw(ShaderProgram* program);

    QVector<std::array<int, 3>> triangles;
    QVector<QVector3D> vertices;
    QVector<QVector3D> normals;
    QVector<QVector3D> tangents;
    QVector<std::array<float, 2>> texCoords;
};

// The parameters of one fixed-function light, copied from the caller's arrays.
class LightClass
{
public:
    LightClass(unsigned int light, float* ambient, float* diffuse, float* specular, float* position,
               float* spotDirection, float spotExponent, float spotCutoff, float constantAttenuation,
               float linearAttenuation, float quadraticAttenuation);
    ~LightClass();
    LightClass(const LightClass&) = delete;
    LightClass& operator=(const LightClass&) = delete;

    void Activate();
    void Deactivate();

    GLenum lightId;
    float* ambient;
    float* diffuse;
    float* specular;
    float* position;
    float* spotDirection;
    float spotExponent;
    float spotCutoff;
    float constantAttenuation;
    float linearAttenuation;
    float quadraticAttenuation;
};

// The parameters of one surface material, copied from the caller's arrays.
class Material
{
public:
    Material(float* ambient, float* diffuse, float* specular, float* emission, float shininess);
    ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    void Apply();

    float* ambient;
    float* diffuse;
    float* specular;
    float* emission;
    float shininess;
};

#endif
