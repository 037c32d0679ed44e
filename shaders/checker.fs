// checker, fragment stage. Each axis contributes a square wave; their product is the checkerboard.
// The waves are smoothed over one pixel (fwidth), so far-away squares do not shimmer. The light
// squares take the surface colour (white, or gold on the teapot), the dark ones a deep blue.

varying vec3 objectPosition;
varying vec3 objectNormal;
varying vec3 eyePosition;
varying vec3 eyeNormal;

// A square wave that flips between -1 and 1 at every integer, its edges blurred over `blur`.
vec3 squareWave(vec3 x, vec3 blur)
{
    vec3 distanceToEdge = abs(fract(x * 0.5 + 0.25) - 0.5) * 2.0 - 0.5;
    return clamp(distanceToEdge / max(blur, vec3(1e-4)), -1.0, 1.0);
}

void main()
{
    // Two cells a unit. The cube's faces lie on cell boundaries: half a cell inwards, each face
    // shows whole squares.
    vec3 p = 2.0 * objectPosition - 0.5 * normalize(objectNormal);
    vec3 wave = squareWave(p, fwidth(p));
    float checker = 0.5 + 0.5 * wave.x * wave.y * wave.z;
    vec3 base = mix(vec3(0.08, 0.12, 0.3), gl_Color.rgb, checker);

    vec3 n = normalize(eyeNormal);
    vec3 toLight = normalize(gl_LightSource[0].position.xyz - eyePosition);
    vec3 toEye = normalize(-eyePosition);
    float diffuse = max(dot(n, toLight), 0.0);
    float specular = pow(max(dot(n, normalize(toLight + toEye)), 0.0), 40.0) * step(0.0, diffuse);

    vec3 colour = base * (0.3 + diffuse * gl_LightSource[0].diffuse.rgb * 1.3) + 0.4 * specular;
    gl_FragColor = vec4(colour, 1.0);
}
