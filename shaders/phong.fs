// phong, fragment stage: ambient + diffuse + specular, all from the fixed-function state.
//
// Material: colour tracking makes the ambient and diffuse reflectance the current colour, white on
// the cube and sphere, gold on the teapot; the specular colour and shininess are the GL defaults
// (black, so no highlight) on the cube and the sphere, and the teapot's own on the teapot.
//
// Teapot: it has no texture coordinates, so its coordinate is the same at every pixel and its
// screen-space derivative is zero (up to rounding). The pair then leaves the texture out and shows
// the bare gold.

uniform sampler2D Tex2D;

varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec2 texCoord;

void main()
{
    vec3 n = normalize(eyeNormal);
    vec3 toLight = normalize(gl_LightSource[0].position.xyz - eyePosition);
    vec3 toEye = normalize(-eyePosition);
    vec3 halfway = normalize(toLight + toEye);

    float diffuse = max(dot(n, toLight), 0.0);
    float specular = 0.0;
    if (diffuse > 0.0)
        specular = pow(max(dot(n, halfway), 0.0), max(gl_FrontMaterial.shininess, 1.0));

    bool hasTexCoords = fwidth(texCoord.s) + fwidth(texCoord.t) > 1e-5;
    vec3 albedo = hasTexCoords ? texture2D(Tex2D, texCoord).rgb : vec3(1.0);

    // The light's diffuse colour (0.7, 0.3, 0.3) is set by the frame; a little extra ambient keeps
    // the side turned away from the light readable. gl_FrontLightProduct[0] holds the light's
    // colours times the front material's, multiplied by the GL once for the draw rather than at
    // every pixel.
    vec3 ambient = (gl_LightModel.ambient.rgb + 0.15) * gl_FrontMaterial.ambient.rgb;
    vec3 lit = ambient + diffuse * gl_FrontLightProduct[0].diffuse.rgb;
    vec3 colour = albedo * lit + specular * gl_FrontLightProduct[0].specular.rgb;
    gl_FragColor = vec4(colour, 1.0);
}
