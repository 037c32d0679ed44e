// checker: a procedural pattern, a solid checkerboard of cells half a unit wide in the object's own
// space, as if the object were carved from it. Needs no texture: the cube shows twenty squares
// along an edge, the teapot about thirteen across, the sphere four.

varying vec3 objectPosition;
varying vec3 objectNormal;
varying vec3 eyePosition;
varying vec3 eyeNormal;

void main()
{
    objectPosition = gl_Vertex.xyz;
    objectNormal = gl_Normal;
    eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
    eyeNormal = gl_NormalMatrix * gl_Normal;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
