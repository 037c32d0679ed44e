#version 120
// tint, fragment stage: the lit surface in the tint colour, times the gain, with the bands.
// The comments at the ends of the declarations' lines are read by the uniforms area: a range sets
// a slider's ends, "colour" gives a row a colour button.

// The surface's colour, for the light's diffuse part and the ambient part alike.
uniform vec3 tint = vec3(0.2, 0.6, 1.0); // colour
// How bright the surface is: 1 is as lit, 0 is black, past 1 it saturates.
uniform float gain = 1.0; // 0 .. 4
// How many bands there are from the top of the object to its bottom; 0 leaves it plain.
uniform int stripes = 6; // 0 .. 24
// Which way is "up" for the bands, in object space: (1, 0, 0) turns them upright.
uniform vec3 bandAxis = vec3(0.0, 1.0, 0.0);
// How dark the dark bands are: 0 leaves them as bright as the others, 1 makes them black.
uniform float stripeDepth = 0.5; // 0 .. 1
// Whether the light's own colour (reddish, (0.7, 0.3, 0.3)) tints the surface too.
uniform bool lightColour = false;

varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 objectPosition;

void main()
{
    vec3 n = normalize(eyeNormal);
    vec3 toLight = normalize(gl_LightSource[0].position.xyz - eyePosition);
    float diffuse = max(dot(n, toLight), 0.0);
    vec3 light = lightColour ? gl_LightSource[0].diffuse.rgb : vec3(1.0);
    vec3 lit = tint * (0.25 + 0.75 * diffuse * light);

    // Bands of latitude about the axis, from the object's centre: the same count on the cube, the
    // sphere and the teapot whatever their sizes. Their edges are smoothed over a pixel, so that
    // they do not crawl as the object turns.
    vec3 axis = length(bandAxis) > 0.0 ? normalize(bandAxis) : vec3(0.0, 1.0, 0.0);
    float latitude = acos(clamp(dot(normalize(objectPosition), axis), -1.0, 1.0)) / 3.14159265;
    float bandCoordinate = latitude * float(stripes) * 0.5;
    float band = fract(bandCoordinate);
    float width = max(fwidth(bandCoordinate), 1e-4);
    float dark = smoothstep(0.5 - width, 0.5 + width, band) * (1.0 - smoothstep(1.0 - width, 1.0, band));
    float shade = stripes > 0 ? 1.0 - stripeDepth * dark : 1.0;

    gl_FragColor = vec4(clamp(lit * gain * shade, 0.0, 1.0), 1.0);
}
