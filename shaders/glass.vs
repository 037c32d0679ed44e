// glass: a solid of clear glass that refracts and reflects the cube map (TexCube, unit 0), mixed by
// the Fresnel term: mostly see-through where the surface faces the eye, a mirror at grazing angles.
// Needs only positions and normals, so the cube, the sphere and the teapot all look the same way.
// Only the first surface is traced: what lies behind is read straight from the environment.

varying vec3 eyePosition;
varying vec3 eyeNormal;

void main()
{
    eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
    eyeNormal = gl_NormalMatrix * gl_Normal;
    gl_Position = ftransform();
}
