// wobble, fragment stage: the wave of the vertex stage, evaluated per pixel, picks a hue that also
// turns slowly with Time; crests are lighter than troughs.

uniform float Time;

varying vec3 objectPosition;
varying vec3 eyePosition;
varying vec3 eyeNormal;

float wave(vec3 position)
{
    // Nudged off the origin, where the teapot has a vertex.
    vec3 direction = normalize(position + vec3(0.0, 1e-3, 0.0));
    float around = atan(direction.z, direction.x);
    // The turn around the y axis has no meaning on the axis itself (the teapot's knob): there the
    // wave fades to one that runs only upwards.
    float offAxis = length(direction.xz);
    float upwards = 6.0 * direction.y - 2.5 * Time;
    return mix(sin(upwards), sin(4.0 * around + upwards), offAxis);
}

vec3 hue(float h)
{
    return clamp(abs(mod(h * 6.0 + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
}

void main()
{
    float crest = wave(objectPosition);
    vec3 n = normalize(eyeNormal);
    vec3 toLight = normalize(gl_LightSource[0].position.xyz - eyePosition);
    float diffuse = max(dot(n, toLight), 0.0);

    vec3 base = hue(fract(0.05 * Time + 0.15 * crest)) * gl_Color.rgb;
    vec3 colour = base * (0.45 + 0.2 * crest + diffuse * (0.4 + gl_LightSource[0].diffuse.rgb));
    gl_FragColor = vec4(colour, 1.0);
}
