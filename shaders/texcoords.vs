// texcoords: a debug view of the texture coordinates of unit 0 (gl_MultiTexCoord0): s as red, t as
// green, with a grid line every tenth. The cube shows the full square on every face, the sphere s
// around and t from pole to pole. The teapot sends no texture coordinates, so it shows one flat
// colour: the last coordinate set before it was drawn.

void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
