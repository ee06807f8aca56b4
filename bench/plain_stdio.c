/* The converter as a user would write it in ten minutes with C stdio:
 * fscanf of 24 numbers into floats, fprintf of the first nine, and the
 * record number printed on unbuffered standard output after every record.
 * A reference for the benchmarks, not a part of the product. */
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: plain_stdio <input> <output>\n");
        return 1;
    }
    FILE* in = fopen(argv[1], "r");
    FILE* out = fopen(argv[2], "w");
    if (in == NULL || out == NULL) {
        perror("plain_stdio");
        return 2;
    }
    setvbuf(stdout, NULL, _IONBF, 0);

    float v[24];
    int x = 1;
    while (fscanf(in, "%e %e %e %e %e %e %e %e %e %e %e %e %e %e %e %e %e %e %e %e %e %e %e %e",
                  &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10],
                  &v[11], &v[12], &v[13], &v[14], &v[15], &v[16], &v[17], &v[18], &v[19], &v[20],
                  &v[21], &v[22], &v[23]) == 24) {
        fprintf(out, "%e %e %e %e %e %e %e %e %e\n", (double)v[0], (double)v[1], (double)v[2],
                (double)v[3], (double)v[4], (double)v[5], (double)v[6], (double)v[7], (double)v[8]);
        printf("\r%d", x);
        x++;
    }
    fclose(in);
    fclose(out);
    printf("\nConversion complete : %d lines scanned and written.\n", x - 1);
    return 0;
}
