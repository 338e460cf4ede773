void main() { gl_FragColor = vec4(gl_TexCoord[0].st, 0.5, 1.0); }
