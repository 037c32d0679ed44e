// chrome, fragment stage: reflect the view ray about the normal and look the result up in the cube
// map. The ray is in eye coordinates; cubeMapDirection turns it into the cube map's frame.

uniform samplerCube TexCube;

varying vec3 eyePosition;
varying vec3 eyeNormal;

// The frame sets gl_TextureMatrix[0] to the rotation by the camera's and the light's yaw about y,
// then by their pitches about x. Multiplying from the left (row vector) applies its inverse, which
// undoes the camera's orbit, so the environment stays put while the camera moves and turns with
// the light (right drag). It undoes a pure pitch or a pure yaw exactly; the camera applies the two
// in the other order, so with both the environment tilts, by up to the pitch. The light starts at
// a pitch of 180 degrees, which would put the sky below: the extra half turn about x puts it back
// on top.
vec3 cubeMapDirection(vec3 eyeDirection)
{
    vec3 d = (vec4(eyeDirection, 0.0) * gl_TextureMatrix[0]).xyz;
    return vec3(d.x, -d.y, -d.z);
}

void main()
{
    vec3 n = normalize(eyeNormal);
    vec3 view = normalize(eyePosition);
    vec3 mirrored = reflect(view, n);
    vec3 environment = textureCube(TexCube, cubeMapDirection(mirrored)).rgb;

    // A sharp highlight where the light itself is mirrored.
    vec3 toLight = normalize(gl_LightSource[0].position.xyz - eyePosition);
    float highlight = pow(max(dot(mirrored, toLight), 0.0), 80.0);

    vec3 colour = environment * gl_Color.rgb + highlight * gl_LightSource[0].diffuse.rgb;
    gl_FragColor = vec4(colour, 1.0);
}
