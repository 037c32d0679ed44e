// normals: a debug view that paints the eye-space normal as a colour, x as red, y as green, z as
// blue, each mapped from [-1, 1] to [0, 1]. A surface facing the eye is light blue, one facing up
// on the screen green, one facing right pink. Needs only normals: works on all three objects.

varying vec3 eyeNormal;

void main()
{
    eyeNormal = gl_NormalMatrix * gl_Normal;
    gl_Position = ftransform();
}
