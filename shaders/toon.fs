// toon, fragment stage.

uniform sampler2D Tex2D;

varying vec3 eyePosition;
varying vec3 eyeNormal;

void main()
{
    vec3 n = normalize(eyeNormal);
    vec3 toLight = normalize(gl_LightSource[0].position.xyz - eyePosition);
    vec3 toEye = normalize(-eyePosition);

    float diffuse = max(dot(n, toLight), 0.0);
    float band = diffuse > 0.75 ? 1.0 : (diffuse > 0.35 ? 0.7 : 0.4);
    float spot = step(0.985, dot(n, normalize(toLight + toEye)));

    vec2 st = gl_TexCoord[0].st;
    bool hasTexCoords = fwidth(st.s) + fwidth(st.t) > 1e-5;
    // Posterised texture colours keep the flat look.
    vec3 texel = floor(texture2D(Tex2D, st).rgb * 4.0 + 0.5) / 4.0;
    vec3 base = hasTexCoords ? texel * gl_Color.rgb : gl_Color.rgb;

    vec3 colour = base * band * (0.55 + 0.65 * gl_LightSource[0].diffuse.rgb) + 0.6 * spot;
    // The outline follows the silhouette of curved surfaces: where the normal turns away from the
    // eye and changes from pixel to pixel. Flat faces (the cube's) have a constant normal and none.
    bool curved = length(fwidth(n)) > 1e-3;
    float outline = curved && dot(n, toEye) < 0.3 ? 0.0 : 1.0;
    gl_FragColor = vec4(colour * outline, 1.0);
}
