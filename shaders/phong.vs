// phong: the start-up pair. Per-pixel Blinn-Phong lighting from gl_LightSource[0] with the front
// material, modulated by the 2D texture (the crate at start-up).
//
// This stage hands the fragment stage what per-pixel lighting needs, in eye coordinates: the frame
// places gl_LightSource[0].position there, so no matrix has to touch the light. The texture
// coordinate goes over as the two components the fragment stage reads rather than as the four of
// gl_TexCoord[0]: fewer components to carry leave the driver less code to generate.

varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec2 texCoord;

void main()
{
    eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
    eyeNormal = gl_NormalMatrix * gl_Normal;
    // Set on the cube and the sphere; the teapot sends none, so this is whatever was set last.
    texCoord = gl_MultiTexCoord0.st;
    gl_Position = ftransform();
}
