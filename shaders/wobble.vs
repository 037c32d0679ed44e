// wobble: an animated pair driven by the uniform Time (seconds, advanced by 0.1 every 100 ms).
// The vertex stage pushes every vertex in and out along the line from the object's origin, by a
// wave that runs around and up the object; the fragment stage paints the same wave in colours that
// cycle through the hues.
//
// The wave is a function of the direction from the origin only, so it has the same number of bumps
// on the small sphere as on the large cube, and vertices that share a position move together (the
// cube's faces stay joined). The cube has vertices at its corners only, so it flexes rather than
// ripples, but its faces carry the coloured wave; the sphere and the teapot ripple. Normals are left
// as they were, so the shading of the ripples is approximate.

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

void main()
{
    vec4 moved = vec4(gl_Vertex.xyz * (1.0 + 0.12 * wave(gl_Vertex.xyz)), 1.0);
    objectPosition = gl_Vertex.xyz;
    eyePosition = vec3(gl_ModelViewMatrix * moved);
    eyeNormal = gl_NormalMatrix * gl_Normal;
    gl_FrontColor = gl_Color;
    gl_Position = gl_ModelViewProjectionMatrix * moved;
}
