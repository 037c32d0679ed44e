// toon: cel shading. The diffuse light falls into three flat bands, the highlight is a hard spot
// and curved surfaces get a dark outline where they turn away from the eye. Colour: the 2D
// texture on the cube and the sphere; the teapot has no texture coordinates (its coordinate does
// not change over the surface, so its derivative is zero) and keeps its own gold.

varying vec3 eyePosition;
varying vec3 eyeNormal;

void main()
{
    eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
    eyeNormal = gl_NormalMatrix * gl_Normal;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
