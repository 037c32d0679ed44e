// triplanar: the 2D texture (Tex2D, unit 1) projected onto the object along its three axes and
// blended by the normal, so it needs no texture coordinates: the teapot is textured like the cube
// and the sphere. The texture repeats every 5 units of the object's own coordinates (the cube is
// 10 units wide, the teapot about 6, the sphere 2).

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
    gl_Position = ftransform();
}
