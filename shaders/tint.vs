#version 120
// tint: a pair to try the uniforms area on (Ctrl+U). Diffuse light from gl_LightSource[0], in a
// colour of your choice, with bands across the object; every look of it is a uniform of its own,
// so the rows of the area change the picture without a word of the text changing.
//
// This stage hands on the eye-space place and normal for the light, and the object-space place
// for the bands, so that they stay put on the object as the camera turns.

varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 objectPosition;

void main()
{
    eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
    eyeNormal = gl_NormalMatrix * gl_Normal;
    objectPosition = gl_Vertex.xyz;
    gl_Position = ftransform();
}
