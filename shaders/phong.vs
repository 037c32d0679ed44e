// phong: the start-up pair. Per-pixel Blinn-Phong lighting from gl_LightSource[0] with the front
// material, modulated by the 2D texture (the crate at start-up).
//
// This stage hands the fragment stage what per-pixel lighting needs, in eye coordinates: the frame
// places gl_LightSource[0].position there, so no matrix has to touch the light.

varying vec3 eyePosition;
varying vec3 eyeNormal;

void main()
{
    eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
    eyeNormal = gl_NormalMatrix * gl_Normal;
    // Set on the cube and the sphere; the teapot sends none, so this is whatever was set last.
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
