// triplanar, fragment stage: three planar look-ups, weighted towards the plane the surface faces,
// then lit by the light's diffuse colour.

uniform sampler2D Tex2D;

varying vec3 objectPosition;
varying vec3 objectNormal;
varying vec3 eyePosition;
varying vec3 eyeNormal;

const float repeat = 5.0;

void main()
{
    vec3 weights = pow(abs(normalize(objectNormal)), vec3(4.0));
    weights /= weights.x + weights.y + weights.z;

    // Whole repeats meet at the origin and at the cube's faces.
    vec3 p = objectPosition / repeat;
    vec3 alongX = texture2D(Tex2D, fract(p.zy)).rgb;
    vec3 alongY = texture2D(Tex2D, fract(p.xz)).rgb;
    vec3 alongZ = texture2D(Tex2D, fract(p.xy)).rgb;
    vec3 albedo = alongX * weights.x + alongY * weights.y + alongZ * weights.z;

    vec3 n = normalize(eyeNormal);
    vec3 toLight = normalize(gl_LightSource[0].position.xyz - eyePosition);
    float diffuse = max(dot(n, toLight), 0.0);
    vec3 light = 0.3 + diffuse * gl_LightSource[0].diffuse.rgb * 1.2;
    gl_FragColor = vec4(albedo * light, 1.0);
}
