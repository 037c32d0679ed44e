// normals, fragment stage. Interpolation shortens the normal, so it is normalised again here.

varying vec3 eyeNormal;

void main()
{
    gl_FragColor = vec4(normalize(eyeNormal) * 0.5 + 0.5, 1.0);
}
