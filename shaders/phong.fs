// Phong lighting from gl_LightSource[0], modulated by the 2D texture.
uniform sampler2D Tex2D;
varying vec3 eyePosition;
varying vec3 eyeNormal;

void main()
{
    vec3 n = normalize(eyeNormal);
    vec3 l = normalize(gl_LightSource[0].position.xyz - eyePosition);
    vec3 v = normalize(-eyePosition);
    vec3 r = reflect(-l, n);
    float diffuse = max(dot(n, l), 0.0);
    float specular = pow(max(dot(r, v), 0.0), max(gl_FrontMaterial.shininess, 1.0));
    vec4 base = texture2D(Tex2D, gl_TexCoord[0].st);
    vec3 colour = base.rgb * (0.25 + diffuse * gl_LightSource[0].diffuse.rgb * 1.3)
                + specular * gl_FrontMaterial.specular.rgb * 0.5;
    gl_FragColor = vec4(colour, 1.0);
}
