// chrome: a mirror that reflects the cube map (TexCube, unit 0), tinted by the surface colour.
// Works the same on all three objects, since it needs only positions and normals: chrome on the
// white cube and sphere, polished gold on the teapot.
//
// This stage passes the eye-space position and normal; the reflection is worked out per pixel.

varying vec3 eyePosition;
varying vec3 eyeNormal;

void main()
{
    eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
    eyeNormal = gl_NormalMatrix * gl_Normal;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
