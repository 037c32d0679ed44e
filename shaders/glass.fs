// glass, fragment stage. Rays are turned into the cube map's frame as in chrome.fs: through
// gl_TextureMatrix[0] from the left (its inverse), then a half turn about x.

uniform samplerCube TexCube;

varying vec3 eyePosition;
varying vec3 eyeNormal;

const float airToGlass = 1.0 / 1.52;
// Each colour bends a little differently (dispersion), which fringes the edges.
const vec3 dispersion = vec3(-0.012, 0.0, 0.012);

vec3 environment(vec3 eyeDirection)
{
    vec3 d = (vec4(eyeDirection, 0.0) * gl_TextureMatrix[0]).xyz;
    return textureCube(TexCube, vec3(d.x, -d.y, -d.z)).rgb;
}

void main()
{
    vec3 n = normalize(eyeNormal);
    vec3 view = normalize(eyePosition);

    vec3 refracted;
    refracted.r = environment(refract(view, n, airToGlass + dispersion.r)).r;
    refracted.g = environment(refract(view, n, airToGlass + dispersion.g)).g;
    refracted.b = environment(refract(view, n, airToGlass + dispersion.b)).b;
    vec3 reflected = environment(reflect(view, n));

    // Schlick's approximation; 4 % of the light is reflected head-on.
    float facing = max(dot(-view, n), 0.0);
    float fresnel = 0.04 + 0.96 * pow(1.0 - facing, 5.0);

    vec3 tint = vec3(0.92, 0.97, 1.0);
    gl_FragColor = vec4(mix(refracted * tint, reflected, fresnel), 1.0);
}
